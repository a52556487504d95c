#pragma once

#include "PgConnection.h"

#include <QString>
#include <memory>

/// A head office database for one benchmark program, cloned from the cluster's office database
/// (the one the shop templates' foreign server reaches), dropped at the end.
class BenchOffice {
public:
    BenchOffice();
    ~BenchOffice();
    BenchOffice(const BenchOffice &) = delete;
    BenchOffice &operator=(const BenchOffice &) = delete;

    [[nodiscard]] const QString &name() const { return m_name; }
    /// The office server's address as a shop's refresh is given it ("host:port").
    [[nodiscard]] QString address() const;
    /// A superuser session on the office database (bulk loading, statistics).
    [[nodiscard]] std::unique_ptr<PgConnection> superConnect() const;

private:
    QString m_name;
};
