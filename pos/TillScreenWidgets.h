#pragma once

#include "Decimal.h"

#include <QList>
#include <QString>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTreeWidget;
class QWidget;

/// The till screen's widgets and where each one sits, as a form designer lays them out: the
/// header (company, date and clock, the operator's name in colours, the "N", "-" and close
/// buttons), the warehouse, the code box and its status line, the cart, the client and NIF boxes,
/// the amounts and the save button. The members bear the controls' object names. FrmPOSOperator
/// inherits them and gives them their behaviour.
class TillScreenWidgets {
protected:
    /// Makes every widget as a child of `screen` and lays them out.
    void setupUi(QWidget *screen);
    /// The operator's name, one coloured label a letter.
    void showUserName(const QString &name);
    /// The cart's columns in their shares of its width.
    void resizeCartColumns();
    /// The sale's total in the total box.
    void showTotal(const Decimal &total);

    QFrame *PicHeader = nullptr;
    QLabel *LblCompany = nullptr;
    QLabel *LblContribuinte = nullptr;
    QLabel *LblTel = nullptr;
    QLabel *LblFax = nullptr;
    QFrame *PicDateTime = nullptr;
    QLabel *LblDate = nullptr;
    QLabel *LblTime = nullptr;
    QWidget *m_userRow = nullptr;
    QList<QLabel *> LblUser;
    QPushButton *CmdNew = nullptr;
    QPushButton *Command1 = nullptr;
    QPushButton *CmdExit = nullptr;
    QFrame *PicWh = nullptr;
    QComboBox *CboWh = nullptr;
    QLineEdit *TxtBarCode = nullptr;
    QLabel *LblStatus = nullptr; ///< an unknown code, the last sale's change
    QTreeWidget *LV = nullptr;
    QPushButton *CmdInsert = nullptr;
    QPushButton *CmdDelete = nullptr;
    QLineEdit *TxtClient = nullptr;
    QLineEdit *TxtNIF = nullptr;
    QLabel *LblTotal = nullptr;
    QLineEdit *TxtTotal = nullptr;
    QLabel *LblEntregue = nullptr;
    QLineEdit *TxtReciptValueCash = nullptr;
    QLineEdit *TxtReciptValueMulticaixa = nullptr;
    QLabel *LblTroco = nullptr;
    QLineEdit *TxtTroco = nullptr;
    QPushButton *CmdPrint = nullptr;
    QMenu *MnuOption = nullptr; ///< the cart's pop-up menu
    QAction *mnuQty = nullptr;
    QAction *MnuChangePrice = nullptr;
};
