/*
 * Helpers for command-line tools. HasRequiredOptions checks that each required option has a value
 * before anything connects. ConnectTool then fills the shared AppContext with the server address,
 * the database and a new Adapter that carries the login.
 */
#include "ToolConnection.h"

#include "Adapter.h"
#include "AppContext.h"
#include "Settings.h"

#include <cstdio>

bool HasRequiredOptions(const QCommandLineParser &parser, const char *tool, const QList<QCommandLineOption> &required)
{
    for (const QCommandLineOption &option : required) {
        // An option given as an empty string counts as missing, the same as one never given.
        if (parser.value(option).isEmpty()) {
            std::fprintf(stderr, "%s: --%s is required\n\n%s", tool, qPrintable(option.names().first()),
                         qPrintable(parser.helpText()));
            return false;
        }
    }
    return true;
}

void ConnectTool(const QCommandLineParser &parser, const ToolServerOptions &server)
{
    // With --port set, host "db1" and port "5433" give "db1:5433"; without it the host stands
    // alone.
    AppContext.ServerName = parser.value(server.host)
                            + (parser.isSet(server.port) ? QLatin1Char(':') + parser.value(server.port) : QString());
    AppContext.DatabaseName = parser.value(server.database);
    AppContext.Adapter = std::make_unique<Adapter>();
    const QString password = qEnvironmentVariable("PGPASSWORD");
    AppContext.Adapter->SetUser(qEnvironmentVariable("PGUSER"));
    // A PGPASSWORD that is unset or empty falls back to the stored setting.
    AppContext.Adapter->SetPassword(password.isEmpty() ? Settings::databasePassword() : password);
}
