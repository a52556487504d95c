/*
 * Builds the stock manager window: a search band, a warehouse list, a paged item table backed by
 * CatalogueModel and a stock-list button, with one window kept in TheCatalogue and reused by Open.
 * Showdialog fills the warehouse list from the active rows of Wh, selects the first and calls
 * LoadItems, which restarts the model with a query made from the selected warehouse, the search
 * box and the hide-disabled box. A header click starts the model's last query again with a new
 * sort column and direction. The item editor runs modally for the current row, and m_editRow lets
 * onItemChanged patch that row in place. One event filter turns F5, Enter, arrow keys and right
 * clicks on the list into these actions.
 */
#include "FrmItemView.h"

#include "AppContext.h"
#include "BasMain.h"
#include "BasReport.h"
#include "CatalogueModel.h"
#include "DbError.h"
#include "FrmItemEdit.h"
#include "MainWindowHost.h"
#include "PickerKeys.h"
#include "Recordset.h"
#include "Adapter.h"
#include "TypingRules.h"
#include "Ui.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// QPointer clears itself when the window is destroyed, so after a close that deletes the window
// Instance returns nullptr and Open builds a new one.
QPointer<FrmItemView> TheCatalogue;
}

FrmItemView::FrmItemView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FrmItemView"));
    setWindowTitle(QStringLiteral("Stock manager"));

    // A band across the top with the search box on it. (A disabled button as the band would
    // disable the box with it: children of a disabled widget cannot be typed into.)
    Cmd1 = new QFrame(this);
    Cmd1->setObjectName(QStringLiteral("Cmd1"));
    Cmd1->setFrameShape(QFrame::StyledPanel);
    Cmd1->setMinimumHeight(36);
    TxtNote = new QLineEdit(Cmd1);
    TxtNote->setObjectName(QStringLiteral("TxtNote"));
    TxtNote->setEnabled(true);
    UpperCaseNoApostrophe(TxtNote);
    auto *band = new QHBoxLayout(Cmd1);
    band->setContentsMargins(4, 4, 15, 4);
    band->addWidget(TxtNote);

    // Created without a parent; once the layouts are installed it belongs to the tab page, which
    // deletes it.
    LvWh = new QTreeWidget;
    LvWh->setObjectName(QStringLiteral("LvWh"));
    LvWh->setRootIsDecorated(false);
    LvWh->setHeaderHidden(true);
    LvWh->setSelectionMode(QAbstractItemView::SingleSelection);
    LvWh->setFixedWidth(200);

    Frame1 = new QWidget;
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ChkHideDisabled = new QCheckBox(QStringLiteral("Hide Disabled"), Frame1);
    ChkHideDisabled->setObjectName(QStringLiteral("ChkHideDisabled"));
    // Checked from the start, so the first load already hides disabled items.
    ChkHideDisabled->setChecked(true);
    Command1 = new QPushButton(QStringLiteral("Imprimir Existencia"), Frame1);
    Command1->setObjectName(QStringLiteral("Command1"));
    auto *frame = new QVBoxLayout(Frame1);
    frame->setContentsMargins(0, 4, 0, 0);
    frame->addWidget(ChkHideDisabled);
    frame->addWidget(Command1);
    Frame1->setFixedWidth(200);

    m_model = new CatalogueModel(this);
    LV = new QTableView;
    LV->setObjectName(QStringLiteral("LV"));
    LV->setModel(m_model);
    LV->setSelectionBehavior(QAbstractItemView::SelectRows);
    LV->setSelectionMode(QAbstractItemView::ExtendedSelection);
    LV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    LV->setAlternatingRowColors(true);
    LV->setShowGrid(false);
    LV->setWordWrap(false);
    LV->verticalHeader()->hide();
    LV->verticalHeader()->setDefaultSectionSize(LV->fontMetrics().height() + 6);
    LV->horizontalHeader()->setSectionsClickable(true);
    LV->horizontalHeader()->setHighlightSections(false);
    LV->horizontalHeader()->setSortIndicatorShown(false);
    LV->setColumnWidth(ColCode, 120);
    LV->setColumnWidth(ColName, 380);
    LV->setColumnWidth(ColPrice, 110);
    // The last column takes whatever width the three fixed columns leave.
    LV->horizontalHeader()->setStretchLastSection(true);
    StripeList(LV);

    auto *page = new QWidget;
    auto *left = new QVBoxLayout;
    left->addWidget(LvWh, 1);
    left->addWidget(Frame1);
    auto *lists = new QHBoxLayout(page);
    lists->addLayout(left);
    lists->addWidget(LV, 1);
    TBS1 = new QTabWidget(this);
    TBS1->setObjectName(QStringLiteral("TBS1"));
    // A single page with no tab title.
    TBS1->addTab(page, QString());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(Cmd1);
    layout->addWidget(TBS1, 1);
    resize(1000, 640);

    // Only a click changes the warehouse: the filter sends arrow keys pressed on LvWh to the item
    // list instead.
    connect(LvWh, &QTreeWidget::itemClicked, this, [this] { LoadItems(); });
    connect(ChkHideDisabled, &QCheckBox::clicked, this, [this] { LoadItems(); });
    connect(Command1, &QPushButton::clicked, this, &FrmItemView::printStock);
    connect(LV, &QTableView::doubleClicked, this, [this] { openEditor(); });
    connect(LV->horizontalHeader(), &QHeaderView::sectionClicked, this, &FrmItemView::sortBy);

    // The form sees every key first.
    for (QWidget *w : {static_cast<QWidget *>(this), static_cast<QWidget *>(TxtNote), static_cast<QWidget *>(LvWh),
                       static_cast<QWidget *>(LV), static_cast<QWidget *>(ChkHideDisabled),
                       static_cast<QWidget *>(Command1)})
        w->installEventFilter(this);
    // A table's mouse events arrive at its viewport, not at the view, so right clicks can only be
    // caught here.
    LV->viewport()->installEventFilter(this);
}

FrmItemView::~FrmItemView() = default;

FrmItemView *FrmItemView::Instance() { return TheCatalogue.data(); }

FrmItemView *FrmItemView::Open()
{
    if (!TheCatalogue) {
        TheCatalogue = new FrmItemView;
        // Inside the main window the form is shown maximised through ShowChild; with no main
        // window it is a top-level window deleted on close, which also clears TheCatalogue.
        if (MainWindowHost *main = MainWindowHost::Instance())
            main->ShowChild(TheCatalogue)->showMaximized();
        else
            TheCatalogue->setAttribute(Qt::WA_DeleteOnClose);
    }
    // Runs on every Open, so opening again reloads the warehouses and resets the choice to the
    // first.
    TheCatalogue->Showdialog();
    return TheCatalogue;
}

void FrmItemView::Showdialog()
{
    try {
        LvWh->clear();
        std::unique_ptr<Recordset> rs;
        QString error;
        // On failure the warehouse list stays empty, the items are not reloaded and the window is
        // not brought forward.
        if (!AppContext.Adapter->OpenData(rs, "Select * from Wh Where Active = 1 order by ID", error))
            return; // the adapter has shown the server's text
        for (rs->moveFirst(); !rs->eof(); rs->moveNext()) {
            auto *wh = new QTreeWidgetItem(LvWh, {rs->text(QStringLiteral("Name"))});
            // The warehouse ID is kept in UserRole; selectedWarehouse reads it back as a double
            // and narrows it to 32 bits.
            wh->setData(0, Qt::UserRole, rs->value(QStringLiteral("ID")));
        }
        // With no warehouse nothing is selected, and LoadItems then reports that none is active.
        if (LvWh->topLevelItemCount() > 0)
            LvWh->setCurrentItem(LvWh->topLevelItem(0));
        LoadItems();

        // In an MDI sub-window that window is shown and made active; otherwise the form itself is
        // shown.
        auto *window = qobject_cast<QMdiSubWindow *>(parentWidget());
        if (window) {
            window->show();
            if (QMdiArea *area = window->mdiArea())
                area->setActiveSubWindow(window);
        } else {
            show();
        }
        raise();
        activateWindow();
        // Focus goes to the item list so that arrow keys and Enter act on the items at once.
        LV->setFocus();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
}

bool FrmItemView::hasSelectedWarehouse() const
{
    const QTreeWidgetItem *wh = LvWh->currentItem();
    // A current item alone is not enough; it must also be selected.
    return wh && wh->isSelected();
}

// Needs a current warehouse item; every caller checks hasSelectedWarehouse first.
qint32 FrmItemView::selectedWarehouse() const { return toInt32(LvWh->currentItem()->data(0, Qt::UserRole).toDouble()); }

int FrmItemView::currentRow() const
{
    const QModelIndex current = LV->currentIndex();
    // With extended selection the current row may be unselected after a Ctrl+click; that counts as
    // no row and yields -1.
    return current.isValid() && LV->selectionModel()->isRowSelected(current.row(), {}) ? current.row() : -1;
}

void FrmItemView::LoadItems()
{
    try {
        m_model->clear();
        // m_descending is not reset here, so after a reload the next header click still reverses
        // the previous direction.
        LV->horizontalHeader()->setSortIndicatorShown(false);
        if (LvWh->topLevelItemCount() == 0) {
            Ui::get().message(QStringLiteral("No active warehouse found."), Ui::Icon::Warning);
            return;
        }
        if (!hasSelectedWarehouse()) {
            Ui::get().message(QStringLiteral("Select warehouse first."), Ui::Icon::Warning);
            return;
        }
        CatalogueQuery query;
        query.whId = selectedWarehouse();
        query.search = TxtNote->text();
        query.hideDisabled = ChkHideDisabled->isChecked();
        QString error;
        // The model reads the search a page at a time; on failure its text is shown and the list
        // stays empty.
        if (!m_model->start(query, error)) {
            Ui::get().message(error);
            return;
        }
        if (m_model->rowCount() > 0)
            LV->setCurrentIndex(m_model->index(0, ColCode));
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e));
        // An exception while loading is reported and then endProgram is called, whereas Showdialog
        // only shows a warning.
        Ui::get().endProgram();
    }
}

void FrmItemView::sortBy(int column)
{
    // Each click reverses the order of the one before, whatever the column; the first sorts
    // downwards. The whole search is read again in that order, a page at a time.
    if (m_model->rowCount() == 0)
        return;
    // Example: the first click on any column turns false into true and sorts downwards; a later
    // click on another column sorts upwards.
    m_descending = !m_descending;
    // The model's last query is copied, so the warehouse and search text stay those of the last
    // load even if the box has been edited since.
    CatalogueQuery query = m_model->query();
    query.sortColumn = column;
    query.descending = m_descending;
    QString error;
    if (!m_model->start(query, error)) {
        Ui::get().message(error);
        return;
    }
    // The header shows the indicator only after the new order has loaded.
    LV->horizontalHeader()->setSortIndicatorShown(true);
    LV->horizontalHeader()->setSortIndicator(column, m_descending ? Qt::DescendingOrder : Qt::AscendingOrder);
    if (m_model->rowCount() > 0)
        LV->setCurrentIndex(m_model->index(0, ColCode));
}

void FrmItemView::openEditor()
{
    // Only admins or operators with CanEditItemPrice get the editor; what they may change is
    // limited again inside it.
    if (!AppContext.IsAdmin && !AppContext.CanEditItemPrice) {
        Ui::get().message(QStringLiteral("Permission denied."), Ui::Icon::Error);
        return;
    }
    const int row = currentRow();
    if (m_model->rowCount() == 0 || row < 0 || !hasSelectedWarehouse())
        return;
    try {
        // A stack dialog whose Showdialog returns only after it closes, so the connection below
        // ends with it.
        FrmItemEdit ObjItemEdit(this);
        ObjItemEdit.setWhID(selectedWarehouse());
        ObjItemEdit.setItemID(m_model->item(row).id);
        // Set before Showdialog because ItemChanged is raised while the dialog is still running.
        m_editRow = row;
        connect(&ObjItemEdit, &FrmItemEdit::ItemChanged, this, &FrmItemView::onItemChanged);
        ObjItemEdit.Showdialog();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
    }
    // Reset after the dialog has closed, even if it threw, so a later signal cannot reuse a stale
    // row.
    m_editRow = -1;
}

void FrmItemView::onItemChanged(qint32 IntItemID, const QString &StrCode, const QString &StrName, const Decimal &NewPrice)
{
    // Example: the editor opened for row 5 holding item 42 raises ItemChanged for 42, so row 5 is
    // patched without a search; any other ID is looked up with rowOf.
    const int row = m_editRow >= 0 && m_model->item(m_editRow).id == IntItemID ? m_editRow : m_model->rowOf(IntItemID);
    m_model->setItem(row, StrCode, StrName, NewPrice);
}

void FrmItemView::PrintLabel()
{
    QList<int> rows;
    for (const QModelIndex &index : LV->selectionModel()->selectedRows())
        rows << index.row();
    // selectedRows follows the order the rows were picked; rows picked as 7, 2, 4 print their
    // labels as 2, 4, 7.
    std::sort(rows.begin(), rows.end()); // in list order
    QList<qint32> ids;
    for (const int row : rows)
        ids << m_model->item(row).id;
    // The empty selection is reported before the warehouse is checked.
    if (ids.isEmpty()) {
        Ui::get().message(QStringLiteral("Por favor seleciona produto."), Ui::Icon::Warning);
        return;
    }
    if (!hasSelectedWarehouse())
        return;
    ShowReport(QStringLiteral("A005"), LabelStatement(ids, selectedWarehouse()));
}

void FrmItemView::printStock()
{
    // Only admins may print the stock list.
    if (!AppContext.IsAdmin) {
        Ui::get().message(QStringLiteral("Noa esta autorizado."), Ui::Icon::Warning);
        return;
    }
    if (!hasSelectedWarehouse())
        return;
    ShowReport(QStringLiteral("Existencia"), StockListStatement(selectedWarehouse()));
}

void FrmItemView::popupMenu()
{
    // The menu opens only when a selected current row exists.
    if (m_model->rowCount() == 0 || currentRow() < 0)
        return;
    MainWindowHost *main = MainWindowHost::Instance();
    QMenu local;
    QAction *label = nullptr;
    QMenu *menu = nullptr;
    // The main window's shared item menu is used when it exists; otherwise a local menu holding
    // only the label action.
    if (main && main->MnuItemOption) {
        menu = main->MnuItemOption;
        label = main->MnuLabel;
    } else {
        menu = &local;
        label = local.addAction(QStringLiteral("Imprimir Label"));
    }
    // Only the label action is acted on here.
    if (menu->exec(QCursor::pos()) == label)
        PrintLabel();
}

bool FrmItemView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LV->viewport()) {
        // A right-button release on the list opens the menu and is consumed; every other viewport
        // event goes on.
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
            popupMenu();
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // F5 from any watched control reloads everything through Showdialog.
    if (key->key() == Qt::Key_F5) {
        Showdialog();
        return true;
    }
    // A key arrives first at the control that has the focus.
    if (IsEnterKey(key)) {
        // Enter in the search box runs the search, and Enter on a non-empty list opens the editor;
        // Enter anywhere else goes on to its control.
        if (watched == TxtNote) {
            LoadItems();
            return true;
        }
        if (watched == LV && m_model->rowCount() > 0) {
            openEditor();
            return true;
        }
        return false;
    }
    // From any control but the list, the first Up or Down only moves focus to the list and is
    // consumed, so the current row does not move.
    if ((key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) && watched != LV) {
        LV->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
