#pragma once

#include "Decimal.h"

#include <QWidget>

class CatalogueModel;
class QCheckBox;
class QFrame;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QTreeWidget;

/// The item catalogue ("Stock manager"): the items of one warehouse with their prices, searched
/// by code or name; opens the item editor, prints shelf labels for the chosen items and the
/// stock list. One window serves every opening: Open finds it or makes it.
///
/// The list is a model read a page at a time, so that it opens at once however many items the
/// warehouse holds.
class FrmItemView final : public QWidget {
    Q_OBJECT
public:
    explicit FrmItemView(QWidget *parent = nullptr);
    ~FrmItemView() override;
    FrmItemView(const FrmItemView &) = delete;
    FrmItemView &operator=(const FrmItemView &) = delete;

    /// The catalogue window (a maximised child of the main window when there is one), made on
    /// the first call and reused afterwards; Showdialog has run on it.
    static FrmItemView *Open();
    /// The open catalogue; nullptr when there is none.
    [[nodiscard]] static FrmItemView *Instance();

    /// Loads the warehouses, selects the first, loads the items, shows the window in front.
    void Showdialog();
    /// Shelf labels ("A005") for the selected rows of the item list.
    void PrintLabel();
    /// Reloads the item list for the selected warehouse and the search box (Enter in the box).
    void LoadItems();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void openEditor();
    void onItemChanged(qint32 IntItemID, const QString &StrCode, const QString &StrName, const Decimal &NewPrice);
    void sortBy(int column);
    void printStock();
    void popupMenu();
    [[nodiscard]] bool hasSelectedWarehouse() const;
    [[nodiscard]] qint32 selectedWarehouse() const;
    [[nodiscard]] int currentRow() const;

    QFrame *Cmd1 = nullptr;
    QLineEdit *TxtNote = nullptr;
    QTabWidget *TBS1 = nullptr;
    QTreeWidget *LvWh = nullptr;
    QTableView *LV = nullptr;
    QWidget *Frame1 = nullptr;
    QCheckBox *ChkHideDisabled = nullptr;
    QPushButton *Command1 = nullptr;

    CatalogueModel *m_model = nullptr;
    bool m_descending = false; ///< each header click reverses the previous one
    int m_editRow = -1;        ///< the row the item editor was opened for
};
