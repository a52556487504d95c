#pragma once

#include "Decimal.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class FamilyList;
class QComboBox;
class QLineEdit;
class QPushButton;

/// The item editor: an item's code, name, family and enabled flag, and its price and cost in
/// one warehouse (the till offers only items with both above 0, so a shop that creates its own
/// items gives them a cost here; in a managed shop the cost is the office's). How much may change depends on the operator's rights and on whether the head
/// office manages the shop (then only the price, and only upwards). A successful save raises
/// ItemChanged and closes the dialog; a failed one keeps it open with the server's text.
class FrmItemEdit final : public QDialog {
    Q_OBJECT
public:
    explicit FrmItemEdit(QWidget *parent = nullptr);
    FrmItemEdit(const FrmItemEdit &) = delete;
    FrmItemEdit &operator=(const FrmItemEdit &) = delete;

    [[nodiscard]] qint32 ItemID() const { return m_itemId; }
    /// Any numeric value; @throw OverflowError outside the 32-bit range.
    void setItemID(double value);
    [[nodiscard]] qint32 WhID() const { return m_whId; }
    /// Any numeric value; @throw OverflowError outside the 32-bit range.
    void setWhID(double value);

    /// Loads the item and shows the dialog modally; returns when it has closed.
    void Showdialog();

signals:
    /// After a successful save: the item, its code and name as saved, the warehouse's new price.
    void ItemChanged(qint32 IntItemID, const QString &StrCode, const QString &StrName, const Decimal &NewPrice);

private:
    bool load();
    void applyRights();
    void CmdSave_Click();

    QLineEdit *TxtCode = nullptr;
    QLineEdit *TxtName = nullptr;
    FamilyList *Families = nullptr;
    QComboBox *CboFamily = nullptr;
    QPushButton *CmdAddFamily = nullptr;
    QLineEdit *TxtPrice = nullptr;
    QLineEdit *TxtCost = nullptr;
    QCheckBox *ChkEnabled = nullptr;
    QPushButton *CmdCancel = nullptr;
    QPushButton *CmdSave = nullptr;

    qint32 m_itemId = 0;
    qint32 m_whId = 0;
    QString m_loadedCode, m_loadedName; ///< as stored, to send back unchanged when not edited
    Decimal m_oldPrice;
    Decimal m_oldCost;
    bool m_costEditable = false;
};
