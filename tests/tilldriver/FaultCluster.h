#pragma once

#include "PgConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

/// A PostgreSQL cluster of its own that a fault run may stop hard and start again, with one
/// demo shop database provisioned as the program's installation does it. The shared test
/// cluster is never touched: other tests run on it at the same time.
///
/// Durability is kept (synchronous commits): a commit the server has answered must survive an
/// immediate stop, or the run would blame the till for the cluster's settings. Only fsync is
/// off, which a process crash does not need.
class FaultCluster {
public:
    /// @throw std::runtime_error when the cluster cannot be made or started.
    FaultCluster();
    ~FaultCluster();
    FaultCluster(const FaultCluster &) = delete;
    FaultCluster &operator=(const FaultCluster &) = delete;

    /// Makes a demo shop database named `name` (and its owner role). @throw std::runtime_error
    void provisionShop(const QString &name);

    /// A throwaway key that signs the documents the tills post, in the cluster's folder; its path.
    QString makeSigningKey();

    /// Stops the server at once, as a power cut does: no checkpoint, sessions cut.
    void stopImmediately();
    /// Starts it and waits until it accepts connections (crash recovery included).
    void start();

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] QString socketDir() const { return m_dir.path(); }
    /// "127.0.0.1:port", the data source a route line gives the program.
    [[nodiscard]] QString dataSource() const;
    /// A superuser session through the socket. @throw DbError
    [[nodiscard]] std::unique_ptr<PgConnection> superConnect(const QString &database) const;
    /// Runs a command as the cluster's owner with the cluster's functions loaded; its output.
    /// @throw std::runtime_error when it fails.
    QString shell(const QString &script) const;

private:
    QTemporaryDir m_dir;
    int m_port = 0;
    QString m_owner; ///< the superuser, who owns the cluster's files
};
