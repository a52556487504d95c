/*
 * Builds the shared window of the document browsers: two named day/month/year pickers in a top
 * row, optionally captioned, over a single-selection list that stretches to fill the rest. A
 * browser is shown once as a maximised child of the main window, or deletes itself on close when
 * there is no main window, so its QPointer then becomes null and the next opening makes a new one.
 * Rows keep the raw ID and date beside their text, so selection reads the document number back
 * without parsing the cell. A right click on the list, once enabled, runs the browser's popupMenu.
 */
#include "DateRangeBrowser.h"

#include "AppContext.h"
#include "BasMain.h"
#include "MainWindowHost.h"
#include "Recordset.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Each picker gets its object name and a calendar pop-up.
QDateEdit *datePicker(const char *name)
{
    auto *picker = new QDateEdit;
    picker->setObjectName(QLatin1String(name));
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return picker;
}

} // namespace

DateRangeBrowser::DateRangeBrowser(const Names &names, const QString &title, const QStringList &columns,
                                   bool captions, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QLatin1String(names.form));
    setWindowTitle(title);

    DtFrom = datePicker(names.from);
    DtTo = datePicker(names.to);
    LV = new QTreeWidget;
    LV->setObjectName(QLatin1String(names.list));
    LV->setRootIsDecorated(false);
    LV->setSelectionMode(QAbstractItemView::SingleSelection);
    LV->setHeaderLabels(columns);

    TopRow = new QHBoxLayout;
    // With captions on, the row reads label, picker, 12 pixels of space, label, picker.
    if (captions)
        TopRow->addWidget(new QLabel(QStringLiteral("De Data")));
    TopRow->addWidget(DtFrom);
    if (captions) {
        TopRow->addSpacing(12);
        TopRow->addWidget(new QLabel(QStringLiteral("Ate Data")));
    }
    TopRow->addWidget(DtTo);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(TopRow);
    // Stretch factor 1 gives the list all the height the date row does not use.
    layout->addWidget(LV, 1);
}

void DateRangeBrowser::placeInMainWindow(QWidget *browser, bool closeBox)
{
    if (MainWindowHost *main = MainWindowHost::Instance()) {
        QMdiSubWindow *window = main->ShowChild(browser);
        // Only the sub-window's close button is removed; the window can still be closed in code.
        if (!closeBox)
            window->setWindowFlags(window->windowFlags() & ~Qt::WindowCloseButtonHint);
        window->showMaximized();
    } else {
        // The window is never parented here, so deleting it on close is what ends it.
        browser->setAttribute(Qt::WA_DeleteOnClose);
    }
}

void DateRangeBrowser::showBusinessDay()
{
    {
        // Blocking the pickers' signals while both dates change keeps any date-change handler from
        // searching once per picker; the single Search below runs after both are set.
        const QSignalBlocker from(DtFrom), to(DtTo);
        DtFrom->setDate(AppContext.BusinessDate);
        DtTo->setDate(AppContext.BusinessDate);
    }
    Search();
    show();
    // Inside the main window the MDI area must make the sub-window active; raise and
    // activateWindow alone would leave another child in front.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(parentWidget()))
        sub->mdiArea()->setActiveSubWindow(sub);
    raise();
    activateWindow();
}

void DateRangeBrowser::usePopupMenu()
{
    // The flag makes repeated calls install the filter only once.
    if (!m_popupMenu)
        LV->viewport()->installEventFilter(this);
    m_popupMenu = true;
}

QTreeWidgetItem *DateRangeBrowser::addDocumentRow(const Recordset &rs)
{
    auto *row = new QTreeWidgetItem(LV);
    row->setText(0, rs.text(QStringLiteral("ID")));
    row->setData(0, Qt::UserRole, rs.value(QStringLiteral("ID")));
    row->setText(1, DateText(rs.value(QStringLiteral("Date")).toDate()));
    row->setData(1, Qt::UserRole, rs.value(QStringLiteral("Date")));
    return row;
}

QTreeWidgetItem *DateRangeBrowser::selectedRow() const
{
    QTreeWidgetItem *row = LV->currentItem();
    // The current item can exist without being selected, so both are checked.
    if (LV->topLevelItemCount() == 0 || !row || !row->isSelected())
        return nullptr;
    return row;
}

qint32 DateRangeBrowser::selectedId() const
{
    const QTreeWidgetItem *row = selectedRow();
    return row ? row->data(0, Qt::UserRole).toInt() : 0;
}

bool DateRangeBrowser::eventFilter(QObject *watched, QEvent *event)
{
    // Only a right-button release on the list's viewport opens the menu, and it is consumed so the
    // list never sees that release.
    if (m_popupMenu && watched == LV->viewport() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent *>(event)->button() == Qt::RightButton) {
        popupMenu();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
