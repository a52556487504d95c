/*
 * Runs the server's business-date call, saves the reports path to the settings, then opens the
 * Config row and copies its columns into AppContext one guarded step at a time. A column that is
 * null, missing or unreadable leaves the value AppContext already held. Only a failure to open the
 * row returns false. The lock, version and exchange-rate checks each work on values already read
 * and may show a message, end the program or open the configuration editor.
 */
#include "LoadConfig.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "Ui.h"
#include "Version.h"

#include <QDir>

namespace {

/// Runs one step; a step that fails is skipped and the next one runs.
template <typename Step>
void attempt(Step &&step)
{
    // Only std::exception is swallowed; any other exception a step throws reaches the caller of
    // LoadConfig.
    try {
        step();
    } catch (const std::exception &) {
    }
}

// Any std::exception from reading or converting the column gives 0, so an unreadable version part
// compares as 0.
qint16 int16OrZero(const Recordset &rs, const char *column)
{
    try {
        return toInt16(rs.number(QString::fromLatin1(column)));
    } catch (const std::exception &) {
        return 0;
    }
}

} // namespace

bool LoadConfig()
{
    // AppContext.Adapter is dereferenced unchecked: the connection must already be prepared before
    // LoadConfig runs.
    Adapter &db = *AppContext.Adapter;
    QString err;
    qint32 affected = 0;

    // 1. The server sets the business date; a failure is reported and not fatal.
    if (!db.Exec("call SetDate()", err, affected, false, 5))
        Ui::get().message(QStringLiteral("O data nao pode ser configurado.\r\n") + err, Ui::Icon::Warning);

    // 2.
    AppContext.ReportsPath = QDir(ProgramFolder()).filePath(QStringLiteral("Reports")) + QLatin1Char('/');
    // The trailing '/' lets report file names be appended directly; the path is rewritten to the
    // settings on every load.
    Settings::SaveSetting(QString::fromLatin1(Settings::Reports), QString::fromLatin1(Settings::Path),
                          AppContext.ReportsPath);

    // 3.
    std::unique_ptr<Recordset> rs;
    if (!db.OpenData(rs, "select * from Config", err)) {
        Ui::get().message(err, Ui::Icon::Warning);
        return false;
    }
    Recordset &config = *rs;

    // 4-6.
    attempt([&] {
        // A null ApplyIVA keeps the earlier AppContext value instead of setting 0.
        if (!config.isNull(QStringLiteral("ApplyIVA")))
            AppContext.ApplyIVA = toInt16(config.number(QStringLiteral("ApplyIVA")));
    });
    attempt([&] {
        AppContext.ShowComplexInvoiceOption = !config.isNull(QStringLiteral("ShowComplexInvoiceOption"))
            && config.flag(QStringLiteral("ShowComplexInvoiceOption"));
    });
    attempt([&] {
        const QVariant managed = config.value(QStringLiteral("Managed"));
        if (managed.isNull())
            return;
        // An empty string counts as managed; null keeps the old value; anything else is read
        // through flag.
        if (managed.typeId() == QMetaType::QString && managed.toString().isEmpty())
            AppContext.Managed = true;
        else
            AppContext.Managed = config.flag(QStringLiteral("Managed"));
    });

    // 7. Only an explicit false blocks the system.
    bool blocked = false;
    // A null Enabled, or a flag read that throws, leaves blocked false, so the system runs.
    attempt([&] { blocked = !config.isNull(QStringLiteral("Enabled")) && !config.flag(QStringLiteral("Enabled")); });
    if (blocked) {
        Ui::get().message(QStringLiteral("O Systema esta blockiado;\r\nPor favor contacta administrador de systema."),
                          Ui::Icon::Warning);
        Ui::get().endProgram();
    }

    // 8. Version check.
    const qint16 major = int16OrZero(config, "Major");
    const qint16 minor = int16OrZero(config, "Minor");
    const qint16 revision = int16OrZero(config, "Revision");
    if (major != TILLBOOK_VERSION_MAJOR || minor != TILLBOOK_VERSION_MINOR || revision != TILLBOOK_VERSION_REVISION) {
        bool required = false;
        // When UpdateRequired cannot be read, required stays false and only the information
        // message is shown.
        attempt([&] { required = config.flag(QStringLiteral("UpdateRequired")); });
        if (required) {
            Ui::get().message(QStringLiteral("Update required!\r\nPlease wait until the system update your files..."),
                              Ui::Icon::Warning);
            Ui::get().startDetached(ProgramFile(QStringLiteral("refitter")));
            Ui::get().endProgram();
        }
        Ui::get().message(QStringLiteral("New update released!"), Ui::Icon::Information);
    }

    // 9-11.
    attempt([&] { AppContext.DefAccountID = toInt32(config.number(QStringLiteral("defaccountid"))); });
    attempt([&] { AppContext.DefWHID = toInt32(config.number(QStringLiteral("DefWHID"))); });
    attempt([&] {
        const QVariant date = config.value(QStringLiteral("SvrDate"));
        // A date-time loses its time of day; any other type leaves BusinessDate unchanged.
        if (date.typeId() == QMetaType::QDateTime)
            AppContext.BusinessDate = date.toDateTime().date();
        else if (date.typeId() == QMetaType::QDate)
            AppContext.BusinessDate = date.toDate();
    });
    attempt([&] { AppContext.CompanyName = config.text(QStringLiteral("CompanyName")); });
    attempt([&] { AppContext.Contribuinte = config.text(QStringLiteral("Contribuinte")); });
    attempt([&] { AppContext.Address = config.text(QStringLiteral("Address")); });
    attempt([&] { AppContext.Tel = config.text(QStringLiteral("Tel")); });
    attempt([&] { AppContext.Fax = config.text(QStringLiteral("Fax")); });

    // 12. A shop cannot invoice without an exchange rate: the editor opens before anyone logs in.
    attempt([&] { AppContext.ExchangeRate = config.number(QStringLiteral("ExchangeRate")); });
    // The comparison is exact; a rate that could not be read keeps the earlier value, which may
    // itself be 0.
    if (AppContext.ExchangeRate == 0) {
        Ui::get().message(QStringLiteral("O camio esta zero!"), Ui::Icon::Warning);
        // The same editor the menu opens; LoadConfig goes on when it closes.
        MainCommands::Run(QString::fromLatin1(MainCommands::Config));
    }
    return true;
}
