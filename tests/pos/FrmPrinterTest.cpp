/*
 * Drives the printer-definition dialog through scripted modal runs and checks what it saves. Each
 * test queues a script on the test UI before calling Run, and the script acts on the open dialog
 * through its radio buttons, combo box and push buttons, found by object name. After Run returns,
 * the test checks AppContext, the saved POS_Invoice settings, the message log and the bytes
 * written to the port. The fixture points the port setting at a file lp0 in the program folder and
 * starts every test with the default printer name "_".
 */
#include "FrmPrinter.h"
#include "PosTest.h"

#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>

namespace {

class PrinterSetupTest : public DbTest {
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        // The port is a plain file, so the test page's bytes can be read back once the dialog has
        // closed.
        portFile = programFolder.filePath(QStringLiteral("lp0"));
        Settings::SaveSetting(QStringLiteral("POS_Invoice"), QStringLiteral("PORT"), portFile);
        // Choosing the parallel port and confirming stores "_", as the first test shows, so each
        // test starts on the parallel setting.
        AppContext.DefaultPrinterName = QStringLiteral("_");
    }
    static QString printerSetting()
    {
        return Settings::GetSetting(QStringLiteral("POS_Invoice"), QStringLiteral("DEF_PRINTER_NAME"));
    }
    QString portFile;
};

TEST_F(PrinterSetupTest, TheParallelPortIsSavedAndAnInstalledPrinterMustBeChosen)
{
    FrmPrinter dialog;
    // The script runs while the dialog is modal, so its expectations see the live widgets; it must
    // end by closing the dialog with a button.
    ui->modalScripts.push_back([this](QDialog &d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("POS Printer definition"));
        auto *parallel = d.findChild<QRadioButton *>(QStringLiteral("OptParallel"));
        auto *installed = d.findChild<QRadioButton *>(QStringLiteral("OptPrinter"));
        auto *printers = d.findChild<QComboBox *>(QStringLiteral("CboPrinter"));
        // The name set just before Run is not "_", so the dialog opens with the installed-printer
        // option checked.
        EXPECT_TRUE(installed->isChecked()) << "a printer is set";
        EXPECT_TRUE(printers->isEnabled());
        parallel->click();
        EXPECT_FALSE(printers->isEnabled());
        installed->click();
        EXPECT_TRUE(printers->isEnabled());
        EXPECT_EQ(printers->currentIndex(), -1);
        // The refusal is only checked where no printer is installed. There OK with the installed
        // option warns and leaves the dialog open, and the script goes on.
        if (QPrinterInfo::availablePrinterNames().isEmpty()) {
            d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
            EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Select a valid printer."), Ui::Icon::Warning, {}}}));
            EXPECT_TRUE(d.isVisible());
        }
        // Switching back to the parallel port lets OK succeed on any machine, with or without
        // printers.
        parallel->click();
        d.findChild<QPushButton *>(QStringLiteral("CmdOK"))->click();
    });
    AppContext.DefaultPrinterName = QStringLiteral("Old printer");
    dialog.Run();
    EXPECT_EQ(AppContext.DefaultPrinterName, QStringLiteral("_"));
    EXPECT_EQ(printerSetting(), QStringLiteral("_"));
    EXPECT_EQ(ui->messages.last(), (TestUi::Message{QStringLiteral("Default printer set successfully."), Ui::Icon::Information, {}}));
}

TEST_F(PrinterSetupTest, CancelChangesNothing)
{
    FrmPrinter dialog;
    ui->modalScripts.push_back([](QDialog &d) {
        d.findChild<QRadioButton *>(QStringLiteral("OptPrinter"))->click();
        d.findChild<QPushButton *>(QStringLiteral("CmdCancel"))->click();
    });
    dialog.Run();
    EXPECT_EQ(AppContext.DefaultPrinterName, QStringLiteral("_"));
    // SetUp writes only PORT, so an empty printer name shows that Cancel saved nothing.
    EXPECT_EQ(printerSetting(), QString());
    EXPECT_TRUE(ui->messages.isEmpty());
}

TEST_F(PrinterSetupTest, TheTestPageGoesDownThePortAndAPortThatIsNotReadyIsReported)
{
    FrmPrinter dialog;
    ui->modalScripts.push_back([this](QDialog &d) {
        auto *test = d.findChild<QPushButton *>(QStringLiteral("CmdTestPrinter"));
        EXPECT_EQ(test->toolTip(), QStringLiteral("Testar Impressora"));
        test->click();
        // A port in a folder that does not exist cannot be opened, so the second click is the one
        // reported as not ready.
        Settings::SaveSetting(QStringLiteral("POS_Invoice"), QStringLiteral("PORT"),
                              programFolder.filePath(QStringLiteral("missing/lp0")));
        test->click();
    });
    dialog.Run();
    QFile port(portFile);
    ASSERT_TRUE(port.open(QIODevice::ReadOnly));
    const QByteArray bytes = port.readAll();
    // the code page chosen first (ESC t 16), then the text
    EXPECT_TRUE(bytes.startsWith("\x1bt\x10T I L L B O O K\r\nBUSINESS  SOLUTION\r\nPOS SYSTEM\r\n"));
    // The explicit length of 14 keeps the embedded zero byte, where a plain C string would end.
    EXPECT_TRUE(bytes.endsWith(QByteArray(" \r\n\x1bm\r\n\x1bp\x00\x19\xfa\r\n", 14)));
    // Only one warning: the first click wrote the page without a message.
    EXPECT_EQ(ui->messages, (QList<TestUi::Message>{{QStringLiteral("Impressora nao esta pronta."), Ui::Icon::Warning, {}}}));
}

} // namespace
