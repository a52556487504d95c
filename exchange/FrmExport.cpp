/*
 * Export screen for one day's sales. Showdialog sets the day to the business date, SelectFile
 * picks the target file, and Start checks the day, the file and its folder on the GUI thread
 * before handing SalesExport::Write to runJob. The worker fills a counts value that Start reads
 * only after runJob has returned. Only success closes the window, so a failed export leaves the
 * chosen day and file in place for another try.
 */
#include "FrmExport.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"
#include "SalesExport.h"
#include "Settings.h"
#include "Ui.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {
// One wording for a failed folder or template check, shown before any work starts.
const QString CannotPrepare =
    QStringLiteral("Can not prepare the destination file. check your permission to write at the selected location.");
}

FrmExport::FrmExport(QWidget *parent) : ExchangeScreen(parent)
{
    setObjectName(QStringLiteral("FrmExport"));
    setWindowTitle(QStringLiteral("Exportar"));
    DtDate = new QDateEdit(this);
    DtDate->setObjectName(QStringLiteral("DtDate"));
    DtDate->setCalendarPopup(true);
    DtDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto *rows = new QFormLayout;
    rows->addRow(QStringLiteral("Data"), DtDate);
    rows->addRow(QStringLiteral("Ficheiro"), fileRow({}));
    finishLayout(rows);
    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmExport::SelectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmExport::Start);
}

void FrmExport::Showdialog()
{
    DtDate->setDate(AppContext.BusinessDate);
    showModeless();
}

void FrmExport::SelectFile()
{
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar..."));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmExport::Start()
{
    // A second click while the export runs is ignored rather than starting a second job.
    if (busy())
        return;
    const QDate day = DtDate->date();
    if (!SalesExport::DayAllowed(day, AppContext.BusinessDate)) {
        Ui::get().message(QStringLiteral("Data noa esta valido."), Ui::Icon::Warning);
        return;
    }
    if (TxtFile->text().trimmed().isEmpty())
        SelectFile(); // no file chosen yet: ask for one
    const QString path = TxtFile->text().trimmed();
    // Still empty when the save dialog was dismissed: Start returns with no message.
    if (path.isEmpty())
        return;
    if (!CanWriteExchangeFile(path, templatePath())) {
        Ui::get().message(CannotPrepare, Ui::Icon::Warning);
        return;
    }
    // The key, template path and adapter are read here on the GUI thread. The lambda captures them
    // and counts by reference, which holds because runJob does not return until the work has
    // ended.
    const QString key = Settings::exchangePassword();
    const QString templ = templatePath();
    Adapter &adapter = *AppContext.Adapter;
    SalesFileCounts counts;
    const std::exception_ptr failure =
        runJob([&](ExchangeJob &job) { counts = SalesExport::Write(path, key, templ, adapter, day, &job); });
    if (failure) {
        // The file is written whole or not at all; the shop's data are untouched.
        Ui::get().message(ExportFailureText(failure), Ui::Icon::Warning);
        return;
    }
    Ui::get().message(QStringLiteral("Ja esta...\r\n") + counts.text() + QLatin1Char('.'), Ui::Icon::Information);
    close();
}
