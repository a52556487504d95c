#include "FrmExport.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "SalesExport.h"
#include "Settings.h"
#include "Ui.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

namespace {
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
    const QDate day = DtDate->date();
    if (!SalesExport::DayAllowed(day, AppContext.BusinessDate)) {
        Ui::get().message(QStringLiteral("Data noa esta valido."), Ui::Icon::Warning);
        return;
    }
    const QString path = TxtFile->text().trimmed();
    try {
        ExchangeFile::copyTemplate(path, templatePath());
    } catch (const ExchangeError &) {
        Ui::get().message(CannotPrepare, Ui::Icon::Warning);
        return;
    }
    try {
        auto file = ExchangeFile::open(path, Settings::exchangePassword());
        SalesExport::Write(*file, *AppContext.Adapter, day, feedProgress());
    } catch (const std::exception &e) {
        // The file keeps what was written; the shop's data are untouched.
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        Ui::get().endProgram();
    }
    Ui::get().message(QStringLiteral("Ja esta..."), Ui::Icon::Information);
    PB->setVisible(false);
    close();
}
