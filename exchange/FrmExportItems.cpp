/*
 * Export screen for the item file. It follows the sales export's flow, but without a day: Start
 * makes sure a file is chosen and its folder can be written, runs ItemExport::Write through
 * runJob, and reports the counts. A failure is shown with the error icon and keeps the screen
 * open; success closes it.
 */
#include "FrmExportItems.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "ItemExport.h"
#include "Settings.h"
#include "Ui.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

FrmExportItems::FrmExportItems(QWidget *parent) : ExchangeScreen(parent)
{
    setObjectName(QStringLiteral("FrmExportItems"));
    setWindowTitle(QStringLiteral("Exportar os Itens e precos"));
    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Ficheiro"), fileRow({}));
    finishLayout(rows);
    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmExportItems::SelectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmExportItems::Start);
}

void FrmExportItems::SelectFile()
{
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar..."));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmExportItems::Start()
{
    // Start is ignored while a job runs, so one screen never runs two exports at once.
    if (busy())
        return;
    if (TxtFile->text().trimmed().isEmpty())
        SelectFile(); // no file chosen yet: ask for one
    const QString path = TxtFile->text().trimmed();
    // Empty after a dismissed save dialog: Start returns without a message.
    if (path.isEmpty())
        return;
    if (!CanWriteExchangeFile(path, templatePath())) {
        Ui::get().message(QStringLiteral("Can not prepare the destination file. check your permission to write at "
                                         "the selected location."),
                          Ui::Icon::Warning);
        return;
    }
    const QString key = Settings::exchangePassword();
    const QString templ = templatePath();
    Adapter &adapter = *AppContext.Adapter;
    // Filled on the worker thread and read only after runJob has returned, so the two threads
    // never use it at the same time.
    ItemExport::Counts counts;
    const std::exception_ptr failure =
        runJob([&](ExchangeJob &job) { counts = ItemExport::Write(path, key, templ, adapter, &job); });
    if (failure) {
        Ui::get().message(ExportFailureText(failure), Ui::Icon::Error);
        return;
    }
    Ui::get().message(QStringLiteral("Ja esta...\r\n") + counts.text() + QLatin1Char('.'), Ui::Icon::Information);
    close();
}
