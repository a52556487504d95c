/*
 * Runs a private PostgreSQL cluster through bash scripts that source the project's pgcluster.sh.
 * Each script gets the cluster folder in D. The constructor finds the owner and a port,
 * initialises the cluster with fsync off and starts it. The destructor stops it, and superConnect
 * reaches it through the folder's socket as the owner.
 */
#include "FaultCluster.h"

#include "Settings.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <stdexcept>

#ifndef TILLBOOK_SOURCE_DIR
#error "TILLBOOK_SOURCE_DIR must name the source tree (scripts/ lives there)"
#endif

namespace {
QString sourceDir() { return QStringLiteral(TILLBOOK_SOURCE_DIR); }
} // namespace

FaultCluster::FaultCluster() : m_dir(QStringLiteral("/tmp/tillbook-faults.XXXXXX"))
{
    if (!m_dir.isValid())
        throw std::runtime_error("no temporary folder for the fault cluster");
    // The owner is read first, because superConnect logs in as this user.
    m_owner = shell(QStringLiteral("pg_cluster_owner")).trimmed();
    m_port = shell(QStringLiteral("pg_free_port")).trimmed().toInt();
    if (m_port <= 0)
        throw std::runtime_error("no free port for the fault cluster");
    // The folder is handed to the cluster's owner by pg_cluster_init (initdb refuses root).
    shell(QStringLiteral("chmod 755 \"$D\" && pg_cluster_init \"$D\" %1 && echo 'fsync = off' >> \"$D/data/postgresql.conf\"")
              .arg(m_port));
    // Clusters of tests running beside this one choose their ports too: one may take this port
    // between the choice and the start, and the server then starts on another.
    for (int attempt = 1;; ++attempt) {
        try {
            start();
            return;
        } catch (const std::runtime_error &e) {
            // Only a port clash is retried, at most five attempts in all. Any other start failure,
            // or a fifth clash, is rethrown.
            if (attempt >= 5 || !QString::fromUtf8(e.what()).contains(QLatin1String("Address already in use")))
                throw;
        }
        // A fresh port is written into postgresql.conf before the next attempt.
        m_port = shell(QStringLiteral("pg_free_port")).trimmed().toInt();
        shell(QStringLiteral("sed -i 's/^port = .*/port = %1/' \"$D/data/postgresql.conf\"").arg(m_port));
    }
}

FaultCluster::~FaultCluster()
{
    try {
        // Destructors must not throw, so a failed stop is swallowed.
        shell(QStringLiteral("pg_cluster_stop \"$D\""));
    } catch (const std::exception &) {
        // The folder goes anyway; a server left running would hold only a deleted folder.
    }
}

QString FaultCluster::shell(const QString &script) const
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("D"), m_dir.path());
    env.insert(QStringLiteral("TILLBOOK_ROOT"), sourceDir());
    // The shop role's password reaches provisioning through the environment, never a command line.
    env.insert(QStringLiteral("TILLBOOK_DB_PASSWORD"), Settings::databasePassword());
    p.setProcessEnvironment(env);
    // With "set -e", any failing step fails the whole script and so throws below.
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"),
                                     QStringLiteral("set -e; source \"$TILLBOOK_ROOT/scripts/lib/pgcluster.sh\"; ") + script});
    // The timeout is 300000 ms, five minutes. A timeout, a crash or a non-zero exit throws,
    // carrying the script and its stderr.
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("fault cluster: `" + script + "` failed: " + QString::fromLocal8Bit(p.readAllStandardError()))
                                     .toStdString());
    return QString::fromLocal8Bit(p.readAllStandardOutput());
}

void FaultCluster::provisionShop(const QString &name)
{
    shell(QStringLiteral("\"$TILLBOOK_ROOT/scripts/provision-db\" --socket \"$D\" --port %1 --database %2 --demo")
              .arg(m_port)
              .arg(name));
}

QString FaultCluster::makeSigningKey()
{
    const QString path = m_dir.filePath(QStringLiteral("signing-key.pem"));
    // The umask makes the key readable only by its owner. The returned path names the same file
    // that the script writes.
    shell(QStringLiteral("(umask 077 && openssl genrsa -out \"$D/signing-key.pem\" 1024 2>/dev/null)"));
    return path;
}

void FaultCluster::stopImmediately()
{
    // An immediate stop skips the checkpoint. The next start therefore runs crash recovery.
    shell(QStringLiteral("pg_as_owner \"$PG_BIN/pg_ctl\" -D \"$D/data\" -m immediate -w stop >/dev/null"));
}

void FaultCluster::start() { shell(QStringLiteral("pg_cluster_start \"$D\"")); }

QString FaultCluster::dataSource() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

std::unique_ptr<PgConnection> FaultCluster::superConnect(const QString &database) const
{
    ConnectionParams p;
    p.host = m_dir.path();
    p.port = m_port;
    p.database = database;
    p.user = m_owner;
    p.statementTimeoutMs = 0;
    p.connectTimeoutS = 10;
    return std::make_unique<PgConnection>(p);
}
