/*
 * Backs the Ui service. get() returns an installed replacement when one is set, and otherwise a
 * single WidgetUi kept for the life of the program. WidgetUi's methods open Qt's message boxes,
 * input boxes and file dialogs, parented to the active window. File dialogs start where
 * FileDialogStart points. endProgram flushes settings and C streams, then ends the process without
 * unwinding.
 */
#include "Ui.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <cstdio>
#include <unistd.h>

namespace {
// Set by install(); null means the production service is used. The pointer does not own what it
// points to.
Ui *installed = nullptr;

QMessageBox::Icon boxIcon(Ui::Icon icon)
{
    switch (icon) {
    case Ui::Icon::Error: return QMessageBox::Critical;
    case Ui::Icon::Warning: return QMessageBox::Warning;
    case Ui::Icon::Information: return QMessageBox::Information;
    case Ui::Icon::Question: return QMessageBox::Question;
    // None falls out of the switch to NoIcon, as does any value outside the listed ones.
    case Ui::Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

QString boxTitle(const QString &title)
{
    return title.isEmpty() ? QApplication::applicationDisplayName() : title;
}

} // namespace

QString FileDialogStart(const QString &fileName)
{
    if (QFileInfo(fileName).isAbsolute())
        return fileName;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // A documents folder that is not there would leave the dialog in the current folder.
    const QString folder = documents.isEmpty() || !QDir(documents).exists() ? QDir::homePath() : documents;
    // Example: "report.csv" gives the documents folder joined with report.csv; "" gives the folder
    // itself.
    return fileName.isEmpty() ? folder : QDir(folder).filePath(fileName);
}

Ui &Ui::get()
{
    // Built on first use and kept for the life of the program, so install(nullptr) goes back to
    // it.
    static WidgetUi production;
    return installed ? *installed : production;
}

void Ui::install(Ui *ui) { installed = ui; }

void WidgetUi::message(const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::Ok, QApplication::activeWindow());
    box.exec();
}

bool WidgetUi::ask(const QString &text, Icon icon, const QString &title)
{
    QMessageBox box(boxIcon(icon), boxTitle(title), text, QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    // Pressing Enter answers Yes.
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

QString WidgetUi::input(const QString &prompt, const QString &defaultText, const QString &title)
{
    bool ok = false;
    const QString text = QInputDialog::getText(QApplication::activeWindow(), boxTitle(title), prompt,
                                               QLineEdit::Normal, defaultText, &ok);
    // A cancelled box gives "" even when the user had typed text.
    return ok ? text : QString();
}

QString WidgetUi::openFile(const QString &title, const QString &fileName, const QString &filter)
{
    return QFileDialog::getOpenFileName(QApplication::activeWindow(), title, FileDialogStart(fileName), filter);
}

QString WidgetUi::saveFile(const QString &title, const QString &fileName, const QString &filter)
{
    return QFileDialog::getSaveFileName(QApplication::activeWindow(), title, FileDialogStart(fileName), filter);
}

int WidgetUi::runModal(QDialog &dialog)
{
    // Never larger than the screen it opens on (a laptop's 1366 x 768 included).
    if (const QScreen *screen = dialog.screen()) {
        const QRect room = screen->availableGeometry();
        // The dialog only shrinks, and only when one side overflows; its height is held 40 pixels
        // under the available height. Example: a 1400 x 900 dialog on a 1366 x 728 area becomes
        // 1366 x 688.
        if (dialog.width() > room.width() || dialog.height() > room.height())
            dialog.resize(dialog.size().boundedTo(room.size() - QSize(0, 40)));
    }
    return dialog.exec();
}

bool WidgetUi::startDetached(const QString &program, const QStringList &arguments)
{
    return QProcess::startDetached(program, arguments);
}

void WidgetUi::endProgram()
{
    // "End" stops everything at once: nothing after it may run, not even pending events.
    QSettings().sync();
    // Flushes every open C stream, because _exit skips the flushing that exit() would do.
    std::fflush(nullptr);
    ::_exit(0);
}
