/*
 * Tests the report-template management form against a database: listing, the context menu, and
 * adding, saving, updating and deleting templates, plus the exchange buttons. Each test gets a
 * fresh form whose list is already filled. Helpers read the listed names, select one entry, write
 * files into a temporary directory and read a template's stored bytes. Queued answers on ui (file
 * paths, yes/no replies, modal scripts) stand in for the user at each dialog. TearDown clears the
 * static exchange actions, so a registration in one test cannot enable the buttons in another.
 */
#include "FrmReports.h"
#include "TestDatabase.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace {

class FrmReportsTest : public DbTest {
protected:
    void SetUp() override
    {
        // The database must be ready before the form is built and FillList reads from it.
        DbTest::SetUp();
        form = std::make_unique<FrmReports>();
        Lv = form->findChild<QTreeWidget *>(QStringLiteral("Lv"));
        ASSERT_NE(Lv, nullptr);
        form->FillList();
    }
    void TearDown() override
    {
        // The form is destroyed before the database teardown, and the static exchange actions are
        // cleared because they outlive any single form.
        form.reset();
        FrmReports::SetExchangeActions({}, {});
        DbTest::TearDown();
    }

    QStringList names() const
    {
        QStringList out;
        for (int i = 0; i < Lv->topLevelItemCount(); ++i)
            out << Lv->topLevelItem(i)->text(0);
        return out;
    }

    // Asserts a unique exact match and clears the old selection, so the form sees only this entry
    // selected.
    void select(const QString &name)
    {
        const auto found = Lv->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        Lv->clearSelection();
        found.first()->setSelected(true);
    }

    // EXPECT rather than ASSERT because the method returns a value. QFile closes and flushes when
    // f goes out of scope, before the form reads the path.
    QString writeFile(const QString &name, const QByteArray &data)
    {
        const QString path = QDir(files.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        return path;
    }

    QByteArray storedData(const QString &name)
    {
        Sql sql;
        sql << "select Data from Reports where Name = " << name;
        return scalar(sql).toByteArray();
    }

    // The exact text the form shows when asking, including the CRLF line breaks.
    static QString uploadQuestion(const QString &path)
    {
        return QStringLiteral("Are you sure that yuou want to upload this file :\r\n") + path
            + QStringLiteral("\r\n to your report ?");
    }

    std::unique_ptr<FrmReports> form;
    QTreeWidget *Lv = nullptr;
    QTemporaryDir files;
};

} // namespace

TEST_F(FrmReportsTest, ListsTheStoredTemplatesByNameWithTheirIds)
{
    const QStringList listed = names();
    EXPECT_EQ(listed.size(), scalar("select count(*) from Reports").toInt());
    // The list must appear in the same order the database returns for order by Name.
    Recordset byName = query("select Name from Reports order by Name");
    QStringList expected;
    for (int i = 0; i < byName.recordCount(); ++i) {
        byName.moveTo(i);
        expected << byName.text(QStringLiteral("Name"));
    }
    EXPECT_EQ(listed, expected);
    EXPECT_TRUE(listed.contains(QStringLiteral("A003")));
    EXPECT_TRUE(listed.contains(QStringLiteral("Rpt_Venda")));
    select(QStringLiteral("A003"));
    EXPECT_EQ(form->selectedId(), scalar("select ID from Reports where Name = 'A003'").toInt());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Reports Management"));

    // Run shows the form modally, and rejecting the dialog ends it.
    ui->modalScripts.push_back([](QDialog &dialog) { dialog.reject(); });
    form->Run();
    EXPECT_TRUE(ui->modalScripts.empty());
}

TEST_F(FrmReportsTest, TheMenuOpensOnlyOverASelectedEntry)
{
    auto *menu = form->findChild<QMenu *>(QStringLiteral("MnuReportsOption"));
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction *a : menu->actions())
        entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(entries, (QStringList{"Save As", "Update Locally", "-", "Delete"}));

    // With no selection, a context-menu request must leave the menu hidden.
    Lv->clearSelection();
    emit Lv->customContextMenuRequested(QPoint(5, 5));
    EXPECT_FALSE(menu->isVisible());
    select(QStringLiteral("A003"));
    emit Lv->customContextMenuRequested(QPoint(5, 5));
    EXPECT_TRUE(menu->isVisible());
    menu->hide();
}

TEST_F(FrmReportsTest, AddStoresTheWholeFileUnderItsFileName)
{
    // The explicit length of 25 keeps the embedded NUL and 0xff bytes: 8+1+6+1+9. A plain char
    // pointer would stop at the NUL.
    const QByteArray data("<report>\0binary\xff</report>", 25);
    const QString path = writeFile(QStringLiteral("Etiqueta.xml"), data);
    ui->files = {path};
    ui->answers = {true};
    form->AddReport();
    ASSERT_EQ(ui->questions.size(), 1);
    EXPECT_EQ(ui->questions[0].text, uploadQuestion(path));
    EXPECT_EQ(ui->questions[0].icon, Ui::Icon::Question);
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Report Added successfully."), Ui::Icon::Information, {}}}));
    EXPECT_EQ(storedData(QStringLiteral("Etiqueta.xml")), data) << "byte for byte, name with its extension";
    EXPECT_TRUE(names().contains(QStringLiteral("Etiqueta.xml")));
}

TEST_F(FrmReportsTest, AddEndsSilentlyWhenCancelledRefusedOrTheFileIsMissing)
{
    const int before = scalar("select count(*) from Reports").toInt();
    const QString path = writeFile(QStringLiteral("X.xml"), "<report/>");
    // Four picks in turn: cancelled (empty), a file that does not exist, a directory, and a real
    // file. Only the last reaches the question, which is answered No.
    ui->files = {QString(), QDir(files.path()).filePath(QStringLiteral("nao-existe.xml")), files.path(), path};
    ui->answers = {false};
    for (int i = 0; i < 4; ++i)
        form->AddReport();
    EXPECT_EQ(ui->questions.size(), 1) << "only the existing file is asked about";
    EXPECT_TRUE(ui->messages.isEmpty());
    EXPECT_EQ(scalar("select count(*) from Reports").toInt(), before);
}

TEST_F(FrmReportsTest, AddingANameThatExistsShowsTheDatabasesRefusal)
{
    // A file named A003 collides with an existing template name, so the insert fails and the
    // database's error text is shown as an error.
    const QString path = writeFile(QStringLiteral("A003"), "<report/>");
    ui->files = {path};
    ui->answers = {true};
    form->AddReport();
    ASSERT_EQ(ui->messages.size(), 1);
    EXPECT_EQ(ui->messages[0].icon, Ui::Icon::Error);
    EXPECT_TRUE(ui->messages[0].text.contains(QStringLiteral("duplicate key"))) << ui->messages[0].text.toStdString();
    EXPECT_NE(storedData(QStringLiteral("A003")), QByteArray("<report/>"));
}

TEST_F(FrmReportsTest, SaveAsWritesTheTemplateToTheChosenFile)
{
    form->SaveReportAs(); // nothing selected: no dialog at all
    EXPECT_TRUE(ui->fileDialogTitles.isEmpty());

    select(QStringLiteral("A003"));
    // Prefilling the target with 100000 bytes means any leftover old bytes would break the
    // equality check below.
    const QString path = writeFile(QStringLiteral("old.bin"), QByteArray(100000, 'z'));
    ui->files = {path};
    form->SaveReportAs();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Report Saved Successfully to :\r\n") + path, Ui::Icon::None, {}}}));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), storedData(QStringLiteral("A003")));

    ui->messages.clear();
    // An empty path stands for a cancelled save dialog: no write and no message.
    ui->files = {QString()};
    form->SaveReportAs();
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(FrmReportsTest, UpdateLocallyReplacesTheContentsAndKeepsTheName)
{
    form->UpdateLocally();
    EXPECT_TRUE(ui->fileDialogTitles.isEmpty());

    select(QStringLiteral("TEST"));
    const int id = form->selectedId();
    const QByteArray data("<report title='novo'/>");
    const QString path = writeFile(QStringLiteral("novo.xml"), data);
    // Both calls get the same file. The first is answered No and must leave the stored data
    // unchanged.
    ui->files = {path, path};
    ui->answers = {false, true};
    form->UpdateLocally(); // answered No
    EXPECT_NE(storedData(QStringLiteral("TEST")), data);
    form->UpdateLocally();
    EXPECT_EQ(ui->questions.last().text, uploadQuestion(path));
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Report updated successfully."), Ui::Icon::Information, {}}}));
    EXPECT_EQ(storedData(QStringLiteral("TEST")), data);
    // Checks that the update kept the row's ID and name and only replaced Data.
    Sql sameRow;
    sameRow << "select Name from Reports where ID = " << id;
    EXPECT_EQ(scalar(sameRow).toString(), QStringLiteral("TEST"));
}

TEST_F(FrmReportsTest, DeleteAsksAndRemovesTheEntryOrSaysItFailed)
{
    select(QStringLiteral("A010"));
    ui->answers = {false};
    form->DeleteReport();
    EXPECT_EQ(ui->questions.last().text, QStringLiteral("Are you sure that you want to delete this report ?"));
    EXPECT_TRUE(names().contains(QStringLiteral("A010")));

    ui->answers = {true};
    form->DeleteReport();
    EXPECT_FALSE(names().contains(QStringLiteral("A010")));
    EXPECT_EQ(scalar("select count(*) from Reports where Name = 'A010'").toInt(), 0);

    // This PostgreSQL trigger raises on every row delete, forcing the next delete to fail so the
    // form's failure path runs.
    exec("create function no_delete() returns trigger language plpgsql as $$ begin raise exception 'kept'; end $$");
    exec("create trigger keep_reports before delete on Reports for each row execute function no_delete()");
    select(QStringLiteral("A009"));
    ui->answers = {true};
    form->DeleteReport();
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Deleting report failed."), Ui::Icon::Warning, {}}}));
    EXPECT_TRUE(names().contains(QStringLiteral("A009")));
}

TEST_F(FrmReportsTest, TheExchangeButtonsWaitForTheExchangeToRegisterThem)
{
    auto *exportButton = form->findChild<QPushButton *>(QStringLiteral("CmdExport"));
    auto *syncButton = form->findChild<QPushButton *>(QStringLiteral("CmdSynchronize"));
    ASSERT_TRUE(exportButton && syncButton);
    EXPECT_FALSE(exportButton->isEnabled());
    EXPECT_FALSE(syncButton->isEnabled());

    QStringList calls;
    // The sync callback receives the form itself and refreshes its list through FillList.
    FrmReports::SetExchangeActions([&](FrmReports &) { calls << QStringLiteral("export"); },
                                   [&](FrmReports &f) {
                                       calls << QStringLiteral("sync");
                                       f.FillList();
                                   });
    // Built after registration, so its buttons are enabled, unlike those of the fixture's form
    // created before it.
    FrmReports second;
    auto *exportSecond = second.findChild<QPushButton *>(QStringLiteral("CmdExport"));
    auto *syncSecond = second.findChild<QPushButton *>(QStringLiteral("CmdSynchronize"));
    ASSERT_TRUE(exportSecond->isEnabled() && syncSecond->isEnabled());
    exportSecond->click();
    syncSecond->click();
    EXPECT_EQ(calls, (QStringList{"export", "sync"}));
}
