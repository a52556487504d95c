#pragma once

#include "PgConnection.h"
#include "Settings.h"

#include <QString>

/// The roles scripts/provision-db makes, as scripts/lib/testcluster.sh exports their names.
struct ClusterRoles {
    QString owner = QStringLiteral("tillbook_owner"); ///< owns every database and object; no login
    QString workstation = Settings::databaseUser();    ///< the program's login
    QString report = Settings::reportUser();           ///< the login report templates run under
    QString office = QStringLiteral("office_reader");  ///< the shops' login at the head office

    [[nodiscard]] static ClusterRoles fromEnvironment()
    {
        ClusterRoles r;
        const auto take = [](const char *name, QString &into) {
            const QByteArray v = qgetenv(name);
            if (!v.isEmpty())
                into = QString::fromLocal8Bit(v);
        };
        take("TILLBOOK_TEST_OWNER_ROLE", r.owner);
        take("TILLBOOK_TEST_REPORT_ROLE", r.report);
        take("TILLBOOK_TEST_OFFICE_ROLE", r.office);
        return r;
    }
};

/// Makes `name` a copy of a provisioned template, owned and opened as provisioning leaves a
/// database (a database's own rights are not copied from its template): a shop to the
/// workstations' and the reports' logins, the head office (`office`) to its reader only.
/// `super` is a superuser session on another database of the cluster. @throw DbError
inline void CloneDatabase(PgConnection &super, const QString &name, const QString &templ, bool office,
                          const ClusterRoles &roles = ClusterRoles::fromEnvironment())
{
    const auto ident = [](const QString &id) { return QLatin1Char('"') + QString(id).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); };
    super.exec(Sql::text(QStringLiteral("drop database if exists %1 with (force)").arg(ident(name))));
    super.exec(Sql::text(QStringLiteral("create database %1 template %2 owner %3 strategy file_copy")
                             .arg(ident(name), ident(templ), ident(roles.owner))));
    super.exec(Sql::text(QStringLiteral("revoke all on database %1 from public").arg(ident(name))));
    if (office) {
        super.exec(Sql::text(QStringLiteral("grant connect on database %1 to %2").arg(ident(name), ident(roles.office))));
    } else {
        super.exec(Sql::text(
            QStringLiteral("grant connect, temporary on database %1 to %2").arg(ident(name), ident(roles.workstation))));
        super.exec(Sql::text(QStringLiteral("grant connect on database %1 to %2").arg(ident(name), ident(roles.report))));
    }
}
