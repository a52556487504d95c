#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

/// "Cliente": a new client account (name, taxpayer number, address), or the correction of an
/// existing client's taxpayer number and address (its name stays). Opened from the invoice editor.
class FrmClient final : public QDialog {
    Q_OBJECT
public:
    explicit FrmClient(QWidget *parent = nullptr);
    FrmClient(const FrmClient &) = delete;
    FrmClient &operator=(const FrmClient &) = delete;

    /// Shows the dialog modally for a new client (`accountId` 0) or for client `accountId`.
    /// The client's ID once saved; 0 when nothing was saved.
    qint32 Showdialog(qint32 accountId);

    QLineEdit *TxtName = nullptr;
    QLineEdit *TxtNIF = nullptr;
    QLineEdit *TxtAddress = nullptr;
    QPushButton *CmdSave = nullptr;
    QPushButton *CmdCancel = nullptr;

private:
    void CmdSave_Click();

    qint32 m_accountId = 0;
    qint32 m_saved = 0;
};
