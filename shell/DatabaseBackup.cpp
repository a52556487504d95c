#include "DatabaseBackup.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QTemporaryFile>
#include <cstdio>

namespace {

/// A connection string for pg_dump with every value quoted, so that no name or address can
/// add options of its own. The password travels in the environment.
QString conninfo(const ConnectionParams &p)
{
    const auto quote = [](QString v) {
        v.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
        return QLatin1Char('\'') + v + QLatin1Char('\'');
    };
    QStringList parts{QStringLiteral("dbname=") + quote(p.database), QStringLiteral("user=") + quote(p.user)};
    if (!p.host.isEmpty())
        parts << QStringLiteral("host=") + quote(p.host);
    if (p.port != 0)
        parts << QStringLiteral("port=") + quote(QString::number(p.port));
    parts << QStringLiteral("connect_timeout='30'");
    return parts.join(QLatin1Char(' '));
}

} // namespace

bool DumpDatabase(const ConnectionParams &params, const QString &path)
{
    const QFileInfo target(path);
    QTemporaryFile part(target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    if (!part.open())
        return false;
    part.close();

    QProcess dump;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PGPASSWORD"), params.password);
    dump.setProcessEnvironment(env);
    dump.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    dump.start(QStringLiteral("pg_dump"), {QStringLiteral("--format=custom"), QStringLiteral("--no-password"),
                                           QStringLiteral("--file=") + part.fileName(),
                                           QStringLiteral("--dbname=") + conninfo(params)});
    if (!dump.waitForStarted() || !dump.waitForFinished(-1) || dump.exitStatus() != QProcess::NormalExit
        || dump.exitCode() != 0)
        return false;
    // rename(2) replaces an older backup in one step: at every moment the target is either the
    // older backup or the new one, never missing.
    if (std::rename(QFile::encodeName(part.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return false;
    part.setAutoRemove(false); // the temporary name no longer exists
    return true;
}

