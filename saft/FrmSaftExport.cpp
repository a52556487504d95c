/*
 * Builds the SAF-T (AO) export dialog: two date pickers for the period, a file path with a browse
 * button, and the Exportar and Cancelar buttons. Showdialog fills the dates with the previous
 * calendar month and runs the dialog modally through the installed Ui. selectFile proposes a file
 * name from the start month. Start checks the period and the path, then passes them with the open
 * connection's parameters to SaftExport::run, reporting the document count on success or the error
 * text on failure, and closes the dialog only after a file was written.
 */
#include "FrmSaftExport.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "SaftExport.h"
#include "Ui.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

FrmSaftExport::FrmSaftExport(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmSaftExport"));
    setWindowTitle(QStringLiteral("Exportar SAF-T (AO)"));
    // Each date edit is owned by the dialog, opens a calendar popup and shows dd/MM/yyyy, the same
    // form for both ends of the period.
    const auto dateEdit = [this](const char *name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        return d;
    };
    DtFrom = dateEdit("DtFrom");
    DtTo = dateEdit("DtTo");
    TxtFile = new QLineEdit(this);
    TxtFile->setObjectName(QStringLiteral("TxtFile"));
    CmdSelectFile = new QPushButton(QStringLiteral("..."), this);
    CmdSelectFile->setObjectName(QStringLiteral("CmdSelectFile"));
    CmdStart = new QPushButton(QStringLiteral("Exportar"), this);
    CmdStart->setObjectName(QStringLiteral("CmdStart"));
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    // The path field gets stretch factor 1, so it takes the row's spare width and the browse
    // button keeps its own size.
    auto *file = new QHBoxLayout;
    file->addWidget(TxtFile, 1);
    file->addWidget(CmdSelectFile);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CmdStart);
    buttons->addWidget(CmdCancel);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("De"), DtFrom);
    form->addRow(QStringLiteral("Até"), DtTo);
    form->addRow(QStringLiteral("Ficheiro"), file);
    form->addRow(buttons);

    connect(CmdSelectFile, &QPushButton::clicked, this, &FrmSaftExport::selectFile);
    connect(CmdStart, &QPushButton::clicked, this, &FrmSaftExport::Start);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void FrmSaftExport::Showdialog()
{
    // The shop's business date is preferred; the system date is used only when no valid business
    // date is set.
    const QDate today = AppContext.BusinessDate.isValid() ? AppContext.BusinessDate : QDate::currentDate();
    // Example: today 2026-03-15 gives 2026-03-01, minus one month 2026-02-01; the end is
    // 2026-03-01 minus one day, 2026-02-28. In January, 2026-01-10 gives 2025-12-01 to 2025-12-31.
    const QDate first = QDate(today.year(), today.month(), 1).addMonths(-1);
    DtFrom->setDate(first);
    DtTo->setDate(first.addMonths(1).addDays(-1));
    Ui::get().runModal(*this);
}

void FrmSaftExport::selectFile()
{
    // The proposed name follows the start month, e.g. SAFT_AO_2026-02.xml; a cancelled file dialog
    // returns "" and leaves the typed path as it was.
    const QString name = QStringLiteral("SAFT_AO_%1.xml").arg(DtFrom->date().toString(QStringLiteral("yyyy-MM")));
    const QString path = Ui::get().saveFile(QStringLiteral("Exportar SAF-T (AO)"), name,
                                            QStringLiteral("SAF-T (*.xml)"));
    if (!path.isEmpty())
        TxtFile->setText(path);
}

void FrmSaftExport::Start()
{
    const QDate from = DtFrom->date();
    const QDate to = DtTo->date();
    // The period is checked here so a bad one gets a warning before any database work; run checks
    // it again.
    if (const QString problem = SaftExport::periodProblem(from, to); !problem.isEmpty()) {
        Ui::get().message(problem, Ui::Icon::Warning);
        return;
    }
    const QString path = TxtFile->text().trimmed();
    if (path.isEmpty()) {
        Ui::get().message(QStringLiteral("Escolha o ficheiro."), Ui::Icon::Warning);
        return;
    }
    // Disabled while the export runs so a second click cannot start another one; both the success
    // and the failure path enable it again.
    CmdStart->setEnabled(false);
    try {
        // run throws SaftError or a database error; both are caught as std::exception and
        // ErrorText turns them into the message, leaving the dialog open for another try.
        const SaftTotals t = SaftExport::run(AppContext.Adapter->connectionParams(), from, to, path);
        CmdStart->setEnabled(true);
        Ui::get().message(QStringLiteral("Ficheiro SAF-T (AO) gravado com %1 documentos.").arg(t.entries),
                          Ui::Icon::Information);
        accept();
    } catch (const std::exception &e) {
        CmdStart->setEnabled(true);
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}
