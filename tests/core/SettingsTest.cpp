/*
 * Checks that Settings keeps its file, which holds database passwords, readable and writable by
 * the owner alone. It also checks how the reports login falls back to the database password. Each
 * test removes the file first so it starts from the defaults.
 */
#include "Settings.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {
// The User flags describe the running user's access, which matches the Owner flags for a file this
// process created. Group and other bits must be absent.
constexpr QFile::Permissions Private = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
QFile::Permissions modeOf(const QString &path) { return QFile(path).permissions(); }
} // namespace

TEST(Settings, TheFileHoldingThePasswordsIsTheWorkstationAccountsAlone)
{
    const QString path = Settings::settingsFileName();
    QFile::remove(path);
    Settings::SaveSetting(QStringLiteral("Database"), QStringLiteral("Password"), QStringLiteral("segredo"));
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(modeOf(path), Private) << "made private";

    // A file an older version left readable by everyone is made private at start and stays so.
    QFile::setPermissions(path, Private | QFile::ReadGroup | QFile::ReadOther);
    // SecureSettingsFile reports success and strips the added group and other read bits.
    EXPECT_TRUE(Settings::SecureSettingsFile());
    EXPECT_EQ(modeOf(path), Private);
    Settings::SaveSetting(QStringLiteral("Exchange"), QStringLiteral("Password"), QStringLiteral("outro"));
    EXPECT_EQ(modeOf(path), Private) << "rewritten, still private";
    // Rewriting another section keeps the password saved first.
    EXPECT_EQ(Settings::databasePassword(), QStringLiteral("segredo"));
}

TEST(Settings, TheReportsLoginTakesTheDatabasePasswordUnlessItHasItsOwn)
{
    QFile::remove(Settings::settingsFileName());
    EXPECT_EQ(Settings::reportUser(), QStringLiteral("tillbook_report"));
    EXPECT_EQ(Settings::reportPassword(QStringLiteral("da-loja")), QStringLiteral("da-loja"));
    Settings::SaveSetting(QStringLiteral("Database"), QStringLiteral("ReportPassword"), QStringLiteral("proprio"));
    EXPECT_EQ(Settings::reportPassword(QStringLiteral("da-loja")), QStringLiteral("proprio"));
    QFile::remove(Settings::settingsFileName());
}
