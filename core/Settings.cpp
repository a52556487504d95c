#include "Settings.h"

#include <QSettings>

namespace Settings {

namespace {
const QString app = QString::fromLatin1(Application);
} // namespace

QString GetSetting(const QString &section, const QString &key, const QString &defaultValue)
{
    return QSettings(app, app).value(section + QLatin1Char('/') + key, defaultValue).toString();
}

void SaveSetting(const QString &section, const QString &key, const QVariant &value)
{
    QSettings s(app, app);
    s.setValue(section + QLatin1Char('/') + key, value);
}

QString databaseUser()
{
    return GetSetting(QString::fromLatin1(Database), QString::fromLatin1(User), QString::fromLatin1(DefaultDatabaseUser));
}

QString databasePassword()
{
    return GetSetting(QString::fromLatin1(Database), QString::fromLatin1(Password),
                      QString::fromLatin1(DefaultDatabasePassword));
}

QString exchangePassword()
{
    return GetSetting(QString::fromLatin1(Exchange), QString::fromLatin1(Password),
                      QString::fromLatin1(DefaultExchangePassword));
}

} // namespace Settings
