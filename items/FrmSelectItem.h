#pragma once

#include "Sql.h"

#include "Decimal.h"

#include <QDialog>
#include <QString>

class PagedItemList;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

/// The sale screen's item picker: the enabled, priced items of one warehouse, searched by code
/// or name; the chosen item goes back through SelectComplete.
///
/// Each instance serves one choice. The dialog closes itself before it raises SelectComplete
/// or Cancelar; both are raised while the caller is still inside Showdialog. After a failed
/// search it closes without raising anything.
class FrmSelectItem final : public QDialog {
    Q_OBJECT
    Q_PROPERTY(qint32 WhID READ WhID)

public:
    explicit FrmSelectItem(QWidget *parent = nullptr);
    ~FrmSelectItem() override;
    FrmSelectItem(const FrmSelectItem &) = delete;
    FrmSelectItem &operator=(const FrmSelectItem &) = delete;

    [[nodiscard]] qint32 WhID() const { return m_whId; }
    /// Any numeric value; @throw OverflowError outside the 32-bit range.
    void setWhID(double value);

    /// Lists every offered item of the warehouse, then shows the dialog modally; returns when
    /// it has closed.
    void Showdialog();

signals:
    /// ItemPack is always empty; ItemPrice is the item's exact price in the warehouse, the
    /// price the same item sells at when it is scanned.
    void SelectComplete(qint32 ItemID, const QString &ItemCode, const QString &ItemName, const QString &ItemPack,
                        const Decimal &ItemPrice, const Decimal &ItemCost, const Decimal &IVAPercent);
    void Cancelar();

public:
    /// One page of the list: the warehouse's offered items that meet `found` (ItemTextCondition),
    /// in code order after `afterCode`.
    [[nodiscard]] static Sql PageStatement(qint32 whId, const Sql &found, const QString &afterCode, int limit);

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Search();
    void Choose();

    QLineEdit *TxtItem = nullptr;
    QTreeWidget *LV = nullptr;
    PagedItemList *m_pages = nullptr;
    qint32 m_whId = 0;
    bool m_chosen = false;
};
