// tillbook-exchange: exchange files from the command line.
//
//   tillbook-exchange template FILE
//       writes the empty keyed template (the build puts one, named Export, beside the program)
//   tillbook-exchange masterdata FILE --host H [--port P] --database D
//       writes the head office's master data file from an office database, for a shop that
//       refreshes from a file
//   tillbook-exchange tables FILE
//       lists the tables of an exchange file and their rows
//
// The key is the exchange password (setting Exchange/Password). The database login is the
// program's (settings Database/User and Database/Password) unless PGUSER and PGPASSWORD are set.
#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "ExchangeFile.h"
#include "MasterDataFile.h"
#include "ProgramFolder.h"
#include "Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <cstdio>

namespace {

int fail(const QString &text)
{
    std::fprintf(stderr, "tillbook-exchange: %s\n", qPrintable(text));
    return 1;
}

int listTables(const QString &path)
{
    auto file = ExchangeFile::open(path, Settings::exchangePassword());
    const QStringList tables = file->tables();
    for (const QString &t : tables) {
        ExchangeTableReader reader(*file, t, {});
        std::printf("%s\t%lld\n", qPrintable(t), static_cast<long long>(reader.rowCount()));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tillbook-exchange"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Tillbook exchange files: template, masterdata, tables."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("template | masterdata | tables"));
    parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The exchange file."));
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Office database server."), QStringLiteral("H"));
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Server port (default 5432)."), QStringLiteral("P"));
    const QCommandLineOption database(QStringLiteral("database"), QStringLiteral("Office database."), QStringLiteral("D"));
    parser.addOptions({host, port, database});
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() != 2) {
        std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
        return 2;
    }
    const QString command = args[0];
    const QString path = QFileInfo(args[1]).absoluteFilePath();
    try {
        if (command == u"template") {
            ExchangeFile::makeTemplate(path, Settings::exchangePassword());
            return 0;
        }
        if (command == u"tables")
            return listTables(path);
        if (command != u"masterdata") {
            std::fprintf(stderr, "%s", qPrintable(parser.helpText()));
            return 2;
        }
        if (parser.value(host).isEmpty() || parser.value(database).isEmpty())
            return fail(QStringLiteral("masterdata needs --host and --database"));
        AppContext.ServerName =
            parser.value(host) + (parser.isSet(port) ? QLatin1Char(':') + parser.value(port) : QString());
        AppContext.DatabaseName = parser.value(database);
        AppContext.Adapter = std::make_unique<Adapter>();
        const QString password = qEnvironmentVariable("PGPASSWORD");
        AppContext.Adapter->SetUser(qEnvironmentVariable("PGUSER"));
        AppContext.Adapter->SetPassword(password.isEmpty() ? Settings::databasePassword() : password);
        // The template beside this program, as the shop's screens use it.
        auto file = ExchangeFile::createFromTemplate(path, Settings::exchangePassword(), ProgramFile(QStringLiteral("Export")));
        MasterDataFile::Write(*file, *AppContext.Adapter);
        AppContext.reset();
        return 0;
    } catch (const std::exception &e) {
        AppContext.reset();
        return fail(ErrorText(e));
    }
}
