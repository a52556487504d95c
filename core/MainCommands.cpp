/*
 * Keeps three process-wide statics that start empty: the opener registry by key, the report runner
 * and the status-panel factory. The Set and Register calls fill them and Clear empties all three.
 * Run and ShowReport copy the function before calling it.
 */
#include "MainCommands.h"

#include <QHash>

namespace MainCommands {

namespace {
QHash<QString, Command> &commands()
{
    static QHash<QString, Command> registry;
    return registry;
}
ReportRunner &reportRunner()
{
    static ReportRunner runner;
    return runner;
}
StatusPanel &statusPanel()
{
    static StatusPanel panel;
    return panel;
}
} // namespace

void SetStatusPanel(StatusPanel panel) { statusPanel() = std::move(panel); }

// Returns nullptr while no factory is installed.
QWidget *MakeStatusPanel(QWidget *parent) { return statusPanel() ? statusPanel()(parent) : nullptr; }

void Register(const QString &key, Command command)
{
    if (command)
        commands().insert(key, std::move(command));
    else
        commands().remove(key);
}

bool IsRegistered(const QString &key) { return commands().contains(key); }

bool Run(const QString &key)
{
    const auto it = commands().constFind(key);
    if (it == commands().constEnd())
        return false;
    // Copying also keeps the function alive if the opener replaces or removes its own key, which
    // would invalidate the iterator.
    const Command command = *it; // the opener may register others while it runs
    command();
    return true;
}

void SetShowReport(ReportRunner runner) { reportRunner() = std::move(runner); }

bool HasShowReport() { return bool(reportRunner()); }

bool ShowReport(const QString &name, const Sql &sql)
{
    if (!reportRunner())
        return false;
    // Copied for the same reason: the runner may call SetShowReport while it runs.
    const ReportRunner runner = reportRunner();
    runner(name, sql);
    return true;
}

void Clear()
{
    commands().clear();
    reportRunner() = nullptr;
    statusPanel() = nullptr;
}

} // namespace MainCommands

void PrintDaySummary()
{
    try {
        // Exceptions that are not std::exception still reach the caller.
        MainCommands::ShowReport(QString::fromLatin1(MainCommands::DaySummaryReport));
    } catch (const std::exception &) {
        // the report runner has said what went wrong; the day is closed all the same
    }
}
