#pragma once

#include <QDialog>

class QComboBox;
class QPushButton;
class QRadioButton;

/// Chooses the receipt printer of this workstation: the receipt port, or an installed printer
/// that prints the receipt report. Saves the choice and prints a test page on either kind.
class FrmPrinter final : public QDialog {
    Q_OBJECT

public:
    explicit FrmPrinter(QWidget *parent = nullptr);
    ~FrmPrinter() override;
    FrmPrinter(const FrmPrinter &) = delete;
    FrmPrinter &operator=(const FrmPrinter &) = delete;

    /// Lists the installed printers, shows the current choice and runs the dialog modally.
    void Run();

    /// The value of the setting that means the receipt port.
    static constexpr const char *ParallelPort = "_";

private:
    void onParallel();
    void onPrinter();
    void onOK();
    void TestPrinter();

    QRadioButton *OptParallel = nullptr;
    QRadioButton *OptPrinter = nullptr;
    QComboBox *CboPrinter = nullptr;
    QPushButton *CmdTestPrinter = nullptr;
    QPushButton *CmdCancel = nullptr;
    QPushButton *CmdOK = nullptr;
};
