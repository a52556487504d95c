// tillbook-report: renders a report stored in a shop database to a PDF file.
//
//   tillbook-report --host H [--port P] --database D --report NAME [--sql TEXT] --pdf OUT
//
// The login is the program's (settings Database/User and Database/Password), unless PGUSER and
// PGPASSWORD are set. Exit status 0 when the file was written; otherwise the report runner's
// message goes to stderr.

#include "Adapter.h"
#include "AppContext.h"
#include "BasReport.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "ToolConnection.h"
#include "Ui.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDialog>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace {

/// Nobody sits at the terminal to answer: messages go to stderr, questions are answered No.
class ConsoleUi final : public Ui {
public:
    void message(const QString &text, Icon, const QString &) override { print(text); }
    bool ask(const QString &text, Icon, const QString &) override
    {
        print(text);
        return false;
    }
    QString input(const QString &prompt, const QString &, const QString &) override
    {
        print(prompt);
        return {};
    }
    QString openFile(const QString &, const QString &, const QString &) override { return {}; }
    QString saveFile(const QString &, const QString &, const QString &) override { return {}; }
    int runModal(QDialog &) override { return QDialog::Rejected; }
    bool startDetached(const QString &, const QStringList &) override { return false; }
    [[noreturn]] void endProgram() override { std::exit(1); }

    int shown = 0;

private:
    void print(QString text)
    {
        ++shown;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
    }
};

/// stderr carries the runner's message only: Qt's own chatter (a missing runtime folder, font
/// notes) would bury it in batch logs. Critical messages still pass.
void quietQt(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());
}

} // namespace

int main(int argc, char **argv)
{
    qInstallMessageHandler(quietQt);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen"); // no window is ever shown
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillbook-report"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a report stored in a Tillbook database to a PDF file."));
    parser.addHelpOption();
    const ToolServerOptions server;
    const QCommandLineOption report(QStringLiteral("report"), QStringLiteral("Report name."), QStringLiteral("NAME"));
    const QCommandLineOption sql(QStringLiteral("sql"), QStringLiteral("Query replacing the report's own."), QStringLiteral("TEXT"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("PDF file to write."), QStringLiteral("OUT"));
    parser.addOptions({server.host, server.port, server.database, report, sql, pdf});
    parser.process(app);
    if (!HasRequiredOptions(parser, "tillbook-report", {server.host, server.database, report, pdf}))
        return 2;

    ConsoleUi ui;
    Ui::install(&ui);
    // The template file is written beside the program by the runner; a tool run keeps it out
    // of the installation folder.
    QTemporaryDir work;
    if (!work.isValid()) {
        std::fprintf(stderr, "tillbook-report: cannot make a temporary folder\n");
        return 1;
    }
    SetProgramFolder(work.path());

    ConnectTool(parser, server);

    const bool ok = ExportReport(parser.value(report), Sql::text(parser.value(sql)), parser.value(pdf));
    AppContext.reset();
    Ui::install(nullptr);
    return ok ? 0 : 1;
}
