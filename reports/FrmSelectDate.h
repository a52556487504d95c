#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;
class QPushButton;

/// "Date Selector": asks for one date, starting at the business date.
class FrmSelectDate final : public QDialog {
    Q_OBJECT
public:
    explicit FrmSelectDate(QWidget *parent = nullptr);
    FrmSelectDate(const FrmSelectDate &) = delete;
    FrmSelectDate &operator=(const FrmSelectDate &) = delete;

    /// Sets the picker to AppContext.BusinessDate and shows the dialog modally.
    void Showdialog();

signals:
    /// "OK" (or Enter): the chosen date. Escape closes without it.
    void SelectComplete(const QDate &DtDateValue);

private:
    void CmdOK_Click();

    QDateEdit *Dt = nullptr;
    QPushButton *CmdOK = nullptr;
};
