#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

/// "SERVER DEFINITION": the address of the shop server as the user knows it, shown in the main
/// window's status bar and kept in the setting SERVER/IP. Escape closes it without change;
/// Cancel ends the program.
class FrmIP final : public QDialog {
    Q_OBJECT
public:
    explicit FrmIP(QWidget *parent = nullptr);
    FrmIP(const FrmIP &) = delete;
    FrmIP &operator=(const FrmIP &) = delete;

    /// Shows the dialog modally with CurrentIP in the box.
    void Showdialog(const QString &CurrentIP);

    QLineEdit *TxtSvrIP = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    void CmdOK_Click();
    void CmdCancel_Click();
};
