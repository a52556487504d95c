#pragma once

#include "DbError.h"
#include "Sql.h"
#include "Transaction.h"

#include <QSignalSpy>
#include <QVariantList>
#include <gtest/gtest.h>

/// "call Name($1, $2, ...)" with every argument bound, as the screens send procedures.
inline Sql callOf(const char *name, const QVariantList &args)
{
    Sql q = Sql::text(QStringLiteral("call %1(").arg(QLatin1String(name)));
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i)
            q << ", ";
        q.bind(args[i]);
    }
    q << ")";
    return q;
}

/// "select * from Name($1, ...)" for the set-returning procedures.
inline Sql selectFrom(const char *name, const QVariantList &args)
{
    Sql q = Sql::text(QStringLiteral("select * from %1(").arg(QLatin1String(name)));
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (i)
            q << ", ";
        q.bind(args[i]);
    }
    q << ")";
    return q;
}

/// Runs one statement in a Transaction, as the screens that read ReturnID after ExecQuery do,
/// and returns the ids announced while it ran (empty on failure; `error` gets the text).
inline QList<qint32> announcedIds(const Sql &statement, QString *error = nullptr, bool commit = true)
{
    Transaction t;
    QSignalSpy spy(&t, &Transaction::ReturnIDReceived);
    if (!t.Connect()) {
        if (error)
            *error = t.ErrorDescription();
        return {};
    }
    t.ExecQuery(statement);
    if (t.InError()) {
        if (error)
            *error = t.ErrorDescription();
        t.RollBackAll();
        return {};
    }
    QList<qint32> ids;
    for (const QList<QVariant> &args : spy)
        ids << args.at(0).toInt();
    if (commit)
        t.CommitAll();
    else
        t.RollBackAll();
    return ids;
}

/// The server's text of the failure `statement` causes ("" when it succeeds).
template <class Fn> QString failureOf(Fn &&fn)
{
    try {
        fn();
    } catch (const DbError &e) {
        return e.message();
    }
    return {};
}
