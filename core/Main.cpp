#include "Main.h"

#include "AppContext.h"
#include "FrmStartUp.h"
#include "ProgramFolder.h"
#include "RouteFile.h"
#include "Settings.h"
#include "Ui.h"

#include <QFile>
#include <QStringDecoder>

void Main()
{
    // The settings file holds the database and exchange passwords: the workstation's own
    // account alone may read it, also when an older version made it readable by everyone.
    Settings::SecureSettingsFile();

    QFile officeIp(ProgramFile(QStringLiteral("OfficeIP.txt")));
    QString office;
    if (officeIp.open(QIODevice::ReadOnly)) {
        QStringDecoder decode(QStringDecoder::Utf8);
        office = ParseOfficeServer(decode(officeIp.readAll()));
    }
    if (office.isEmpty()) {
        Ui::get().message(QStringLiteral("O Endreco de rscritorio noa esta definido"), Ui::Icon::Error);
        Ui::get().endProgram();
    }
    AppContext.OfficeServer = office;

    const QString printer =
        Settings::GetSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::DefPrinterName));
    AppContext.DefaultPrinterName = printer.trimmed().isEmpty() ? QStringLiteral("_") : printer;

    auto *startUp = new FrmStartUp;
    startUp->setAttribute(Qt::WA_DeleteOnClose);
    startUp->Showdialog();
}
