#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

/// "Reset password": gives an operator a new password, or disables the account with a blank one.
class FrmResetPassword final : public QDialog {
    Q_OBJECT
public:
    explicit FrmResetPassword(QWidget *parent = nullptr);
    FrmResetPassword(const FrmResetPassword &) = delete;
    FrmResetPassword &operator=(const FrmResetPassword &) = delete;

    /// Shows the dialog modally for the operator with this ID.
    void Showdialog(qint32 RequestedUserID);

    QLineEdit *Txt1 = nullptr;
    QLineEdit *Txt2 = nullptr;
    QPushButton *CmdOK = nullptr;

    /// Shortest password accepted, counted without leading and trailing blanks.
    static constexpr int MinLength = 6;

private:
    void CmdOK_Click();
    void setPassword();

    qint32 m_userId = 0;
};
