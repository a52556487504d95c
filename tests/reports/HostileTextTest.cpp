// Hostile file names added to the report library: a report is stored under its file's name as
// it is, or refused with a message of the program's own when the name is longer than the column.
#include "FrmReports.h"
#include "HostileText.h"
#include "TestDatabase.h"

#include <QDir>
#include <QFile>

namespace {

class HostileReportNameTest : public DbTest {
protected:
    QTemporaryDir files;
};

TEST_F(HostileReportNameTest, AReportIsStoredUnderItsFileNameOrRefusedWhenTheNameIsLongerThanTheColumn)
{
    FrmReports form;
    // a file name holds neither a NUL nor a slash, and at most 255 bytes: 120 characters of two
    const QStringList names{QStringLiteral("'; drop table Reports; --"), QStringLiteral("\\'\"%_[]\\"),
                            QStringLiteral("a\tb\nc\rd\x01\x1b"), QString(100, QChar(0xE7)), QString(120, QChar(0xE7))};
    for (const QString &name : names) {
        ui->messages.clear();
        const QString path = QDir(files.path()).filePath(name);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write("<report/>");
        f.close();
        ui->files = {path};
        ui->answers = {true};
        form.AddReport();
        const int stored = scalar(Sql() << "select count(*) from Reports where Name::text = " << name).toInt();
        if (name.size() <= 100) {
            EXPECT_EQ(ui->texts(), QStringList{QStringLiteral("Report Added successfully.")}) << name.size();
            EXPECT_EQ(stored, 1) << name.size();
        } else {
            EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("O nome do relatorio nao pode ter mais de 100 caracteres."),
                                                              Ui::Icon::Warning, {}}}));
            EXPECT_EQ(stored, 0);
            ui->answers.clear();
        }
    }
}

} // namespace
