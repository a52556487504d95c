#pragma once

#include "PgConnection.h"

#include <QString>
#include <memory>

/// A shop database for one benchmark program: cloned from a template of the cluster that
/// scripts/bench starts, connected through AppContext as the program connects, dropped at the end.
class BenchDatabase {
public:
    /// `demo`: clone the template with the demo data.
    explicit BenchDatabase(bool demo = true);
    ~BenchDatabase();
    BenchDatabase(const BenchDatabase &) = delete;
    BenchDatabase &operator=(const BenchDatabase &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }
    /// A superuser session on the cloned database (bulk loading, statistics).
    [[nodiscard]] std::unique_ptr<PgConnection> superConnect() const;
    /// The parameters the program's adapter uses.
    [[nodiscard]] ConnectionParams programParams() const;

private:
    QString m_name;
};

/// A superuser session on `database` of the cluster scripts/bench starts.
[[nodiscard]] std::unique_ptr<PgConnection> BenchSuperConnect(const QString &database);

/// Sets up an offscreen QApplication and the settings folder; call first in main().
void InitBenchApplication(int &argc, char **argv);
