#pragma once

#include "ExchangeFile.h"
#include "MainCommands.h"
#include "ProgramFolder.h"
#include "Settings.h"
#include "TestDatabase.h"

#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

/// The demo shop on its business day, managed by the head office, with the exchange template
/// in its program folder and the built-in administrator logged in.
class ExchangeDbTest : public DemoDbTest {
protected:
    void SetUp() override
    {
        DemoDbTest::SetUp();
        exec("call SetDate()");
        AppContext.BusinessDate = scalar("select BusinessDate()").toDate();
        AppContext.UserID = 1;
        AppContext.IsAdmin = true;
        AppContext.Managed = true;
        ExchangeFile::makeTemplate(ProgramFile(QStringLiteral("Export")), Settings::exchangePassword());
        MainCommands::Register(QString::fromLatin1(MainCommands::ItemView), [this] { ++catalogueOpened; });
    }
    void TearDown() override
    {
        MainCommands::Clear();
        DemoDbTest::TearDown();
    }
    QString path(const QString &name) const { return QDir(programFolder.path()).filePath(name); }
    std::unique_ptr<ExchangeFile> openFile(const QString &name)
    {
        return ExchangeFile::open(path(name), Settings::exchangePassword());
    }
    qint64 rows(const QString &file, const QString &table)
    {
        auto f = openFile(file);
        return ExchangeTableReader(*f, table, {}).rowCount();
    }
    static void setFile(QWidget &screen, const QString &file)
    {
        screen.findChild<QLineEdit *>(QStringLiteral("TxtFile"))->setText(file);
    }
    /// Clicks an option as the user would.
    static void choose(QWidget &screen, const char *option)
    {
        screen.findChild<QRadioButton *>(QString::fromLatin1(option))->click();
    }
    qint64 count(const char *sql) { return scalar(Sql(sql)).toLongLong(); }

    int catalogueOpened = 0;
};

inline void PrintTo(const TestUi::Message &m, std::ostream *os)
{
    *os << '"' << m.text.toStdString() << "\" icon " << int(m.icon);
}
