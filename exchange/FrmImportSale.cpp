/*
 * Import screen for a sales exchange file. The File option unlocks the file box, SelectFile picks
 * an existing file, and Start hands SalesImport::Import to runJob with the key, user and adapter
 * read on the GUI thread. A failure is rethrown so its type picks the message and icon. Success
 * shows DoneText, which also counts documents already present, and closes the screen.
 */
#include "FrmImportSale.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "DocumentSigner.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "SalesImport.h"
#include "Settings.h"
#include "Ui.h"

#include <QApplication>
#include <QFormLayout>
#include <QLineEdit>
#include <QPalette>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

FrmImportSale::FrmImportSale(QWidget *parent) : ExchangeScreen(parent)
{
    setObjectName(QStringLiteral("FrmImportSale"));
    setWindowTitle(QStringLiteral("Import Sales"));
    OptFile = new QRadioButton(QStringLiteral("File"), this);
    OptFile->setObjectName(QStringLiteral("OptFile"));
    // The option starts checked, yet the box and its button stay disabled until the option is
    // clicked, since only OptFile_Click enables them.
    OptFile->setChecked(true);
    // Read-only: the path can only come from the open dialog.
    TxtFile->setReadOnly(true);
    TxtFile->setEnabled(false);
    CmdSelectFile->setEnabled(false);
    auto *rows = new QFormLayout;
    rows->addRow(OptFile);
    rows->addRow(fileRow({}));
    finishLayout(rows);
    connect(OptFile, &QRadioButton::clicked, this, &FrmImportSale::OptFile_Click);
    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmImportSale::SelectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmImportSale::Start);
}

void FrmImportSale::OptFile_Click()
{
    CmdSelectFile->setEnabled(true);
    TxtFile->setEnabled(true);
    QPalette p = TxtFile->palette();
    p.setColor(QPalette::Base, QApplication::palette().color(QPalette::Window)); // the menu bar's colour
    TxtFile->setPalette(p);
}

void FrmImportSale::SelectFile()
{
    const QString path = Ui::get().openFile(QStringLiteral("Selecionar o fichiero..."));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmImportSale::Start()
{
    if (busy())
        return;
    const QString path = TxtFile->text().trimmed();
    // Unlike the exports, an empty path gets a message here instead of opening the dialog.
    if (path.isEmpty()) {
        Ui::get().message(QStringLiteral("Nenhum ficheiro escolhido."), Ui::Icon::Warning);
        return;
    }
    const QString key = Settings::exchangePassword();
    const qint32 user = AppContext.UserID;
    Adapter &adapter = *AppContext.Adapter;
    SalesFileCounts counts;
    const std::exception_ptr failure =
        runJob([&](ExchangeJob &job) { counts = SalesImport::Import(adapter, path, key, user, job); });
    if (failure) {
        // One transaction: whatever failed, nothing of the file was imported.
        try {
            // Rethrowing lets the catch clauses choose by type. They are tried in order, so a
            // cancel is reported as information before the exchange, signing and general errors.
            std::rethrow_exception(failure);
        } catch (const ExchangeCancelled &) {
            Ui::get().message(QStringLiteral("Importacao cancelada: nada foi importado."), Ui::Icon::Information);
        } catch (const ExchangeError &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        } catch (const SigningError &e) {
            Ui::get().message(e.message(), Ui::Icon::Error);
        } catch (const std::exception &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Error);
        }
        return;
    }
    Ui::get().message(DoneText(counts), Ui::Icon::Information);
    close();
}

QString FrmImportSale::DoneText(const SalesFileCounts &counts)
{
    QString text = QStringLiteral("Ja esta...\r\n") + counts.text() + QLatin1Char('.');
    // For example, known = 4 adds a line saying 4 of the file's documents and expenses had already
    // been imported; with known = 0 only the counts are shown.
    if (counts.known > 0)
        text += QStringLiteral("\r\n%1 documentos e gastos do ficheiro ja tinham sido importados.").arg(counts.known);
    return text;
}
