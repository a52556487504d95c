// The exchange-file layer on its own: keys, the declared types the writer holds values to,
// amounts read back exactly, and the messages for what a file lacks.
#include "Decimal.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString Key = QStringLiteral("Belta1986");

class ExchangeFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        templ = dir.filePath(QStringLiteral("Export"));
        // The template must exist before any newFile call, because createFromTemplate copies it; a
        // missing template is reported by its own path, as the "nope" case below checks.
        ExchangeFile::makeTemplate(templ, Key);
    }
    // Creates a keyed file from the template with one table T whose seven columns cover the
    // declared types the writer holds values to: smalldatetime, smallint, Int, decimal(18,4),
    // nvarchar(5), bit and LongBinary.
    std::unique_ptr<ExchangeFile> newFile(const QString &name = QStringLiteral("f.mdb"))
    {
        auto f = ExchangeFile::createFromTemplate(dir.filePath(name), Key, templ);
        f->createTables({QStringLiteral("Create table T ([Date] smalldatetime, S smallint , I Int, "
                                        "D decimal(18,4), N nvarchar(5), B bit, L LongBinary)")});
        return f;
    }
    // Runs f and returns the text of the ExchangeError it throws, or an empty string when it
    // throws none, so a test can compare the exact message the user would read; exceptions of
    // other types pass through.
    QString message(const std::function<void()> &f)
    {
        try {
            f();
        } catch (const ExchangeError &e) {
            return QString::fromUtf8(e.what());
        }
        return {};
    }
    QTemporaryDir dir;
    QString templ;
};

TEST_F(ExchangeFileTest, AFileOpensOnlyWithTheExchangePassword)
{
    { auto f = newFile(); }
    const QString path = dir.filePath(QStringLiteral("f.mdb"));
    EXPECT_NO_THROW(ExchangeFile::open(path, Key));
    // A wrong key and a missing file give different messages, so the user can tell a foreign file
    // from a mistyped path.
    EXPECT_EQ(message([&] { ExchangeFile::open(path, QStringLiteral("other")); }),
              QStringLiteral("O ficheiro %1 noa abre com a senha dos ficheiros de troca (Exchange/Password), ou noa e "
                             "um ficheiro de troca.")
                  .arg(path));
    EXPECT_EQ(message([&] { ExchangeFile::open(dir.filePath(QStringLiteral("none")), Key); }),
              QStringLiteral("O ficheiro %1 noa existe.").arg(dir.filePath(QStringLiteral("none"))));
    // The message names the missing template, not the file that was to be created from it.
    EXPECT_EQ(message([&] { ExchangeFile::createFromTemplate(dir.filePath(QStringLiteral("g")), Key, dir.filePath(QStringLiteral("nope"))); }),
              QStringLiteral("O modelo %1 noa existe.").arg(dir.filePath(QStringLiteral("nope"))));
}

TEST_F(ExchangeFileTest, AFileOfAnotherKindIsNamedAtOpenAndARunawayStatementStops)
{
    const QString plain = dir.filePath(QStringLiteral("plain.db"));
    // With an empty key the result is a plain SQLite database, which open must name as such rather
    // than report as a wrong password.
    ExchangeFile::makeTemplate(plain, QString()); // an SQLite database without a key
    const QString access = dir.filePath(QStringLiteral("old.mdb"));
    {
        QFile f(access);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Twenty bytes of Access header text followed by filler up to 2048 bytes; open is expected
        // to recognise the file as an Access database from these bytes alone.
        f.write(QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20) + QByteArray(2028, '\x01'));
    }
    EXPECT_EQ(message([&] { ExchangeFile::open(plain, Key); }),
              QStringLiteral("O ficheiro %1 noa e um ficheiro de troca: e uma base de dados SQLite sem a senha dos "
                             "ficheiros de troca.")
                  .arg(plain));
    EXPECT_EQ(message([&] { ExchangeFile::open(access, Key); }),
              QStringLiteral("O ficheiro %1 noa e um ficheiro de troca: e uma base de dados Access.").arg(access));

    // a file handed to the shop is only read
    { auto f = newFile(); }
    // Opened with only a path and a key, the file refuses the insert below, which is how a
    // handed-in file is protected from changes.
    auto f = ExchangeFile::open(dir.filePath(QStringLiteral("f.mdb")), Key);
    EXPECT_THROW(f->exec(QStringLiteral("insert into T (S) values (1)")), ExchangeError);
    // a statement that would never end stops once Cancel is asked for
    std::atomic_bool cancel{true};
    // The file keeps a pointer to the flag, so `cancel` must outlive every exec on f.
    f->setCancelFlag(&cancel);
    // The recursive query has no stopping condition, so it can only end through the flag, which is
    // already set; exec must throw ExchangeCancelled instead of counting forever.
    EXPECT_THROW(f->exec(QStringLiteral("with recursive r(n) as (select 1 union all select n + 1 from r) "
                                        "select count(*) from r")),
                 ExchangeCancelled);
}

TEST_F(ExchangeFileTest, ValuesComeBackAsTheyWereWritten)
{
    auto f = newFile();
    {
        // Column indexes in set() follow this list's order: index 0 is Date and index 6 is L.
        ExchangeTableWriter w(*f, QStringLiteral("T"), {"Date", "S", "I", "D", "N", "B", "L"});
        // 123456789.123456 has six fraction digits, two more than the declared scale of 4, yet it
        // comes back unchanged. Compare 1234567890.123456, one integer digit longer, which the
        // next test expects to be refused.
        const QStringList amounts{"12.3456", "0.1", "-0.01", "123456789.123456", "99999999999.9999", "7"};
        for (const QString &a : amounts) {
            // 29 February 2024 is a leap day, and the smallint and Int columns get the extremes of
            // their ranges, -32768 and 2147483647.
            w.set(0, QDate(2024, 2, 29));
            w.set(1, -32768);
            w.set(2, 2147483647);
            w.set(3, Decimal::parse(a)->toVariant());
            w.set(4, QStringLiteral("çãõé!"));
            w.set(5, true);
            // The blob holds a zero byte and 0xff, so a blob cut at the first null or changed by
            // text handling would fail the comparison below.
            w.set(6, QByteArray("\x00\x01\xff", 3));
            w.insert();
        }
    }
    // With an empty column list, every column of T can be read by name.
    ExchangeTableReader r(*f, QStringLiteral("T"), {});
    EXPECT_EQ(r.rowCount(), 6);
    QStringList read;
    while (r.next()) {
        // The column is asked for as "d" but declared as D; the expectation at the end shows that
        // the lookup still finds it.
        read << r.value(QStringLiteral("d")).value<Decimal>().toString();
        // A QDate was written, but the smalldatetime column returns a QDateTime at midnight.
        EXPECT_EQ(r.value(QStringLiteral("Date")).toDateTime(), QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
        EXPECT_EQ(r.value(QStringLiteral("S")).toLongLong(), -32768);
        EXPECT_EQ(r.value(QStringLiteral("I")).toLongLong(), 2147483647);
        EXPECT_EQ(r.value(QStringLiteral("N")).toString(), QStringLiteral("çãõé!"));
        EXPECT_EQ(r.value(QStringLiteral("B")).toLongLong(), 1);
        EXPECT_EQ(r.value(QStringLiteral("L")).toByteArray(), QByteArray("\x00\x01\xff", 3));
    }
    // Rows come back in insert order, each amount in its shortest form: "0.1" rather than
    // "0.1000", and "7" with no fraction.
    EXPECT_EQ(read, (QStringList{"12.3456", "0.1", "-0.01", "123456789.123456", "99999999999.9999", "7"}));
}

TEST_F(ExchangeFileTest, AValueThatDoesNotFitItsColumnIsRefusedByName)
{
    auto f = newFile();
    ExchangeTableWriter w(*f, QStringLiteral("T"), {"S", "I", "D", "N", "Date"});
    struct Case {
        int column;
        QVariant value;
        QString message;
    };
    // Every case fails inside set(), before any insert, and its message names the value, the
    // column, the declared type and the table.
    const QList<Case> cases{
        {0, 32768, "O valor 32768 noa cabe na coluna S (smallint) da tabela T."},
        {0, -32769, "O valor -32769 noa cabe na coluna S (smallint) da tabela T."},
        {1, qint64(2147483648), "O valor 2147483648 noa cabe na coluna I (Int) da tabela T."},
        {2, Decimal::parse(u"100000000000000")->toVariant(), "O valor 100000000000000 noa cabe na coluna D (decimal(18,4)) da tabela T."},
        // more digits than the file keeps exactly
        {2, Decimal::parse(u"1234567890.123456")->toVariant(), "O valor 1234567890.123456 noa cabe na coluna D (decimal(18,4)) da tabela T."},
        {3, QStringLiteral("sixsix"), "O valor \"sixsix\" noa cabe na coluna N (nvarchar(5)) da tabela T."},
        {4, QDate(2080, 1, 1), "O valor 2080-01-01 00:00 noa cabe na coluna Date (smalldatetime) da tabela T."},
    };
    // The writer stays usable after each refusal, as the set and insert calls that follow show.
    for (const Case &c : cases)
        EXPECT_EQ(message([&] { w.set(c.column, c.value); }), c.message);
    // whole-number columns take a fraction rounded half away from zero
    w.set(0, Decimal::parse(u"12.5")->toVariant());
    // Half away from zero gives -3 for -2.5, just as 12.5 above gives 13, not 12.
    w.set(1, Decimal::parse(u"-2.5")->toVariant());
    w.insert();
    // Each refused value failed in set(), so the first row the reader returns is the one holding
    // the rounded values.
    ExchangeTableReader r(*f, QStringLiteral("T"), {});
    ASSERT_TRUE(r.next());
    EXPECT_EQ(r.value(QStringLiteral("S")).toLongLong(), 13);
    EXPECT_EQ(r.value(QStringLiteral("I")).toLongLong(), -3);
}

TEST_F(ExchangeFileTest, AMissingTableOrColumnIsNamed)
{
    auto f = newFile();
    // Both the reader and the writer check the table and its columns when they are constructed, so
    // building a temporary is enough to throw.
    EXPECT_EQ(message([&] { ExchangeTableReader(*f, QStringLiteral("Color"), {}); }),
              QStringLiteral("O ficheiro noa tem a tabela Color."));
    // S exists, so the message names only the column that is missing, Price.
    EXPECT_EQ(message([&] { ExchangeTableReader(*f, QStringLiteral("T"), {"S", "Price"}); }),
              QStringLiteral("A tabela T do ficheiro noa tem a coluna Price."));
    EXPECT_EQ(message([&] { ExchangeTableWriter(*f, QStringLiteral("T"), {"Qty"}); }),
              QStringLiteral("A tabela T do ficheiro noa tem a coluna Qty."));
}

TEST_F(ExchangeFileTest, TheTablesAreCreatedAllOrNone)
{
    auto f = ExchangeFile::createFromTemplate(dir.filePath(QStringLiteral("h")), Key, templ);
    // The second statement is malformed. Because creation is all or none, table A, whose statement
    // was valid, must not remain either.
    EXPECT_THROW(f->createTables({QStringLiteral("Create table A (ID int)"), QStringLiteral("Create table (")}),
                 ExchangeError);
    EXPECT_TRUE(f->tables().isEmpty());
}

TEST_F(ExchangeFileTest, TheSqlcipherToolReadsAFileWithTheExchangePassword)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("sqlcipher"));
    // The test is skipped, not failed, when no sqlcipher executable is on the PATH.
    if (tool.isEmpty())
        GTEST_SKIP() << "no sqlcipher command-line tool";
    {
        auto f = newFile();
        ExchangeTableWriter w(*f, QStringLiteral("T"), {"S", "D"});
        w.set(0, 7);
        w.set(1, Decimal::parse(u"1234.56")->toVariant());
        w.insert();
    }
    QProcess p;
    p.start(tool, {dir.filePath(QStringLiteral("f.mdb")),
                   QStringLiteral("PRAGMA key='%1'; select name from sqlite_master; select S, D from T;").arg(Key)});
    ASSERT_TRUE(p.waitForFinished());
    // sqlite_master lists only T, and the decimal is printed as 1234.56, in the tool's default
    // list format with | as the separator.
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()).trimmed(), QStringLiteral("T\n7|1234.56"));
}

} // namespace
