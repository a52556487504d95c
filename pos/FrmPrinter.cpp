/*
 * Lets the workstation choose between the receipt port and an installed printer. The choice is
 * kept in AppContext.DefaultPrinterName and in the settings, where the ParallelPort value stands
 * for the port. Run fills the list and calls onParallel or onPrinter to match the saved choice
 * before the modal run. The option handlers only grey or enable the list. onOK checks and saves
 * the choice, and TestPrinter prints through the report for an installed printer, or otherwise
 * writes the test page's bytes to the receipt port.
 */
#include "FrmPrinter.h"

#include "AppContext.h"
#include "BasReport.h"
#include "Receipt.h"
#include "ReceiptPort.h"
#include "Settings.h"
#include "Ui.h"


#include <QComboBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QPrinterInfo>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>

FrmPrinter::FrmPrinter(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmPrinter"));
    setWindowTitle(QStringLiteral("POS Printer definition"));
    // CustomizeWindowHint with only the title hint leaves the title bar without close or resize
    // buttons, so the dialog ends through Cancel or OK.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);

    OptParallel = new QRadioButton(QStringLiteral("Use parallel port"), this);
    OptParallel->setObjectName(QStringLiteral("OptParallel"));
    OptPrinter = new QRadioButton(QStringLiteral("Use installed printer"), this);
    OptPrinter->setObjectName(QStringLiteral("OptPrinter"));
    CboPrinter = new QComboBox(this);
    CboPrinter->setObjectName(QStringLiteral("CboPrinter"));
    CmdTestPrinter = new QPushButton(this);
    CmdTestPrinter->setObjectName(QStringLiteral("CmdTestPrinter"));
    CmdTestPrinter->setToolTip(QStringLiteral("Testar Impressora"));
    CmdTestPrinter->setIcon(style()->standardIcon(QStyle::SP_FileDialogDetailedView));
    CmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));

    auto *printer = new QHBoxLayout;
    printer->addWidget(CboPrinter, 1);
    printer->addWidget(CmdTestPrinter);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdCancel);
    buttons->addWidget(CmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(OptParallel);
    layout->addWidget(OptPrinter);
    layout->addLayout(printer);
    layout->addLayout(buttons);
    resize(420, 170);
    // Freezes the dialog at the 420 by 170 size set just above.
    setFixedSize(size());

    connect(OptParallel, &QRadioButton::clicked, this, &FrmPrinter::onParallel);
    connect(OptPrinter, &QRadioButton::clicked, this, &FrmPrinter::onPrinter);
    connect(CmdOK, &QPushButton::clicked, this, &FrmPrinter::onOK);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdTestPrinter, &QPushButton::clicked, this, &FrmPrinter::TestPrinter);
}

FrmPrinter::~FrmPrinter() = default;

void FrmPrinter::Run()
{
    // Cleared first so that a second Run does not list every printer twice.
    CboPrinter->clear();
    CboPrinter->addItems(QPrinterInfo::availablePrinterNames());
    // Only the exact ParallelPort value selects the port; any other saved value selects the
    // installed-printer option.
    if (AppContext.DefaultPrinterName == QLatin1String(ParallelPort)) {
        OptParallel->setChecked(true);
        onParallel();
    } else {
        OptPrinter->setChecked(true);
        onPrinter();
    }
    Ui::get().runModal(*this);
}

void FrmPrinter::onParallel()
{
    // No printer stays selected while the port is chosen. The Base colour takes the Button colour
    // so the disabled list looks greyed.
    CboPrinter->setCurrentIndex(-1);
    CboPrinter->setEnabled(false);
    QPalette pal = CboPrinter->palette();
    pal.setColor(QPalette::Base, pal.color(QPalette::Button));
    CboPrinter->setPalette(pal);
}

void FrmPrinter::onPrinter()
{
    // Reset before the lookup so that a name not found leaves nothing selected.
    CboPrinter->setCurrentIndex(-1);
    CboPrinter->setEnabled(true);
    QPalette pal = CboPrinter->palette();
    pal.setColor(QPalette::Base, Qt::white);
    CboPrinter->setPalette(pal);
    // findText gives -1 when the saved name is not an installed printer, leaving the list empty so
    // onOK refuses until one is picked.
    CboPrinter->setCurrentIndex(CboPrinter->findText(AppContext.DefaultPrinterName, Qt::MatchExactly));
}

void FrmPrinter::onOK()
{
    // Starts as the port marker and is replaced only when the installed-printer option is checked.
    QString printer = QLatin1String(ParallelPort);
    if (!OptParallel->isChecked()) {
        // Refuses both an unselected list and a selected entry with no text.
        if (CboPrinter->currentIndex() < 0 || CboPrinter->currentText().isEmpty()) {
            Ui::get().message(QStringLiteral("Select a valid printer."), Ui::Icon::Warning);
            return;
        }
        printer = CboPrinter->currentText();
    }
    // Both the running session and the stored setting take the new choice, so later receipts use
    // it without a restart.
    AppContext.DefaultPrinterName = printer;
    Settings::SaveSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::DefPrinterName),
                          printer);
    Ui::get().message(QStringLiteral("Default printer set successfully."), Ui::Icon::Information);
    accept();
}

void FrmPrinter::TestPrinter()
{
    if (OptPrinter->isChecked()) {
        // An installed printer is tested through the report path, with the name currently in the
        // list.
        PrintReport(QStringLiteral("TEST"), Sql(), CboPrinter->currentText());
        return;
    }
    // The port object closes itself on leaving this scope, including when write throws on failure
    // or time-out.
    ReceiptPort port;
    QString description;
    int number = 0;
    try {
        // An open failure is turned into an exception so that one handler gives the cashier the
        // same message for every port failure.
        if (!port.open(description, number))
            throw std::runtime_error(description.toStdString());
        // Sent through ReceiptPortBytes with no QR text, so the test also cuts the paper and
        // pulses the cash drawer.
        port.write(ReceiptPortBytes(PrinterTestText(QDateTime::currentDateTime())));
        port.close();
    } catch (const std::exception &) {
        Ui::get().message(QStringLiteral("Impressora nao esta pronta."), Ui::Icon::Warning);
    }
}
