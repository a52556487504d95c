#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDateEdit;
class QHBoxLayout;
class QTreeWidget;
class QTreeWidgetItem;
class Recordset;

/// The window of a document browser: two date pickers over a list of the documents of the range
/// (the document's number in column 0, its date in column 1, the number also as column 0's
/// Qt::UserRole), the right-click pop-up menu of the list, and one window, a maximised child of
/// the main window, for every opening. The browser lays its own search and buttons beside the
/// dates and fills the list.
class DateRangeBrowser : public QWidget {
    Q_OBJECT
public:
    /// Lists the documents of the range.
    virtual void Search() = 0;

protected:
    /// The names a browser's widgets go by (tests and the "Novo" rule find them so).
    struct Names {
        const char *form;
        const char *from;
        const char *to;
        const char *list;
    };
    /// `captions`: "De Data" and "Ate Data" before the pickers.
    DateRangeBrowser(const Names &names, const QString &title, const QStringList &columns, bool captions,
                     QWidget *parent);

    /// The browser kept in `one`, made on the first call as a maximised child of the main window
    /// (with or without a close box) when there is one, closed for good otherwise.
    template <class Browser> static Browser *openOnce(QPointer<Browser> &one, bool closeBox = true)
    {
        if (!one) {
            one = new Browser;
            placeInMainWindow(one, closeBox);
        }
        return one;
    }

    /// Both dates to the business date (without their change signals), searches and shows the
    /// window in front.
    void showBusinessDay();
    /// The list's right click pops up `popupMenu` over the selected document.
    void usePopupMenu();
    virtual void popupMenu() {}

    /// A new row of the list with the record's "ID" and "Date" in the first two columns.
    QTreeWidgetItem *addDocumentRow(const Recordset &rs);
    /// The selected row; nullptr when none is selected.
    [[nodiscard]] QTreeWidgetItem *selectedRow() const;
    /// The selected document's number; 0 when none is selected.
    [[nodiscard]] qint32 selectedId() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

    QDateEdit *DtFrom = nullptr;
    QDateEdit *DtTo = nullptr;
    QTreeWidget *LV = nullptr;
    QHBoxLayout *TopRow = nullptr; ///< the dates; the browser adds what it needs after them

private:
    static void placeInMainWindow(QWidget *browser, bool closeBox);
    bool m_popupMenu = false;
};
