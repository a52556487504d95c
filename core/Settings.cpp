/*
 * Reads and writes per-user settings through QSettings, with "Tillbk" as both organisation and
 * application and each value stored under "section/key". Every call opens a fresh QSettings.
 * SaveSetting makes the file private before and after writing: createPrivately makes it with mode
 * 0600 when it is missing, and SecureSettingsFile strips group and other rights from one that
 * exists. The named getters supply each setting's section, key and default.
 */
#include "Settings.h"

#include "ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <fcntl.h>
#include <unistd.h>

namespace Settings {

namespace {
const QString app = QString::fromLatin1(Application);
} // namespace

QString GetSetting(const QString &section, const QString &key, const QString &defaultValue)
{
    return QSettings(app, app).value(section + QLatin1Char('/') + key, defaultValue).toString();
}

QString settingsFileName() { return QSettings(app, app).fileName(); }

namespace {

constexpr QFile::Permissions Private = QFile::ReadOwner | QFile::WriteOwner;

/// Makes the settings file, empty and private, before anything is written to it: QSettings
/// writes through a new file that takes the old one's mode, so the mode set here stays.
void createPrivately(const QString &path)
{
    if (QFileInfo::exists(path))
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    // O_EXCL makes the create fail if the file appeared meanwhile, so an existing file is never
    // truncated. The descriptor is closed at once, leaving an empty file, and a failed open is
    // ignored.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close(fd);
}

} // namespace

bool SecureSettingsFile()
{
    const QString path = settingsFileName();
    QFile file(path);
    // A missing file has no rights to narrow.
    if (!file.exists())
        return true;
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                          | QFile::WriteOther | QFile::ExeOther;
    // With no group or other bit set it returns true and changes nothing; otherwise it returns the
    // result of narrowing the file to owner read and write.
    return (file.permissions() & others) == 0 || file.setPermissions(Private);
}

void SaveSetting(const QString &section, const QString &key, const QVariant &value)
{
    const QString path = settingsFileName();
    createPrivately(path);
    // Covers a file that already existed with wider rights, and runs again after sync() in case
    // writing changed the mode; both return values are ignored.
    SecureSettingsFile();
    QSettings s(app, app);
    s.setValue(section + QLatin1Char('/') + key, value);
    s.sync();
    SecureSettingsFile();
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

QString reportUser()
{
    return GetSetting(QString::fromLatin1(Database), QString::fromLatin1(ReportUser), QString::fromLatin1(DefaultReportUser));
}

QString reportPassword(const QString &databasePassword)
{
    const QString own = GetSetting(QString::fromLatin1(Database), QString::fromLatin1(ReportPassword));
    // An empty or missing ReportPassword falls back to the password passed in.
    return own.isEmpty() ? databasePassword : own;
}

QString loginKeyFile()
{
    const QString path = GetSetting(QString::fromLatin1(Security), QString::fromLatin1(LoginKeyFile));
    // A blank or whitespace-only setting means the default file beside the program; any other path
    // is returned as written, untrimmed.
    return path.trimmed().isEmpty() ? ProgramFile(QString::fromLatin1(DefaultLoginKeyFile)) : path;
}

QString exchangePassword()
{
    return GetSetting(QString::fromLatin1(Exchange), QString::fromLatin1(Password),
                      QString::fromLatin1(DefaultExchangePassword));
}

} // namespace Settings
