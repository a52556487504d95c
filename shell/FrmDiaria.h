#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

/// "DIARIA": closes the business day, or reopens it (administrators only).
class FrmDiaria final : public QDialog {
    Q_OBJECT
public:
    explicit FrmDiaria(QWidget *parent = nullptr);
    FrmDiaria(const FrmDiaria &) = delete;
    FrmDiaria &operator=(const FrmDiaria &) = delete;

    /// Reads the day's state and shows the screen modally.
    void Showdialog();

    QCheckBox *ChkDiariaFechada = nullptr;
    QPushButton *CmdOK = nullptr;
    QPushButton *CmdClose = nullptr;

private:
    void CmdOK_Click();
    bool setDayClosed(bool closed);
};
