#pragma once

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>

/// The database options every command-line tool takes: --host, --port and --database.
struct ToolServerOptions {
    QCommandLineOption host{QStringLiteral("host"), QStringLiteral("Database server."), QStringLiteral("H")};
    QCommandLineOption port{QStringLiteral("port"), QStringLiteral("Server port (default 5432)."), QStringLiteral("P")};
    QCommandLineOption database{QStringLiteral("database"), QStringLiteral("Shop database."), QStringLiteral("D")};
};

/// False, after printing which option is missing and the help text, when one of `required` is empty.
[[nodiscard]] bool HasRequiredOptions(const QCommandLineParser &parser, const char *tool,
                                      const QList<QCommandLineOption> &required);

/// Points AppContext at the server and database the options name, logging in as PGUSER with
/// PGPASSWORD (or the program's database password setting): never a password on the command line.
void ConnectTool(const QCommandLineParser &parser, const ToolServerOptions &server);
