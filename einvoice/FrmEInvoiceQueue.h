#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;

/// "Documentos por registar na AGT": the documents that wait to be registered with the tax
/// authority, that the service is checking, or that it found invalid (with its error codes), and
/// the link's state; "Enviar agora" sends the chosen ones (all of them when none is chosen) at once.
class FrmEInvoiceQueue final : public QDialog {
    Q_OBJECT
public:
    explicit FrmEInvoiceQueue(QWidget *parent = nullptr);
    FrmEInvoiceQueue(const FrmEInvoiceQueue &) = delete;
    FrmEInvoiceQueue &operator=(const FrmEInvoiceQueue &) = delete;

    /// Loads the list and shows the screen modally.
    void Showdialog();
    /// Reads the list again.
    void load();
    /// "Enviar agora".
    void CmdSendNow_Click();

    QLabel *LblState = nullptr;
    QCheckBox *ChkValid = nullptr;
    QTreeWidget *LV = nullptr;
    QPushButton *CmdSendNow = nullptr;
    QPushButton *CmdClose = nullptr;

private:
    QTimer *m_timer = nullptr;
};
