/*
 * Drives the invoice browser against a database seeded with five extra invoices and checks which
 * invoice numbers it lists. The fixture inserts rows straight into Header, opens one
 * FrmInvoiceView per test and keeps it in view until TearDown. The helpers read the browser's
 * model or set its filter widgets by object name. Each filter change is expected to refresh the
 * model at once, so the tests read numbers() right after setting a widget. The last test skips the
 * window and compares the SQL condition from InvoiceFilterCondition with a plain ilike query.
 */
#include "FrmInvoiceEdit.h"
#include "FrmInvoiceView.h"
#include "InvoiceListModel.h"
#include "InvoiceSearch.h"
#include "InvoiceTest.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QTableView>

namespace {

/// The browser over the demo shop plus a set of invoices with known numbers, dates and texts.
class InvoiceViewTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        // The base setup runs first so the demo shop exists before the extra rows are inserted.
        InvoiceTest::SetUp();
        // Invoices 4990 (today), 1990 and 2990 (ten days ago), 990 (last year); 3990 with nothing
        // to search. The demo's own invoices are numbered below 100.
        for (const auto &[id, days, name] : std::initializer_list<std::tuple<int, int, const char *>>{
                 {4990, 0, "HOTEL O'MAR"}, {1990, 10, "JOAO"}, {2990, 10, "ANA"}, {990, 400, "JOAO"}, {3990, 10, nullptr}}) {
            Sql q;
            // Each row's date counts back from BusinessDate, so 10 means ten days before the
            // business day. For 3990 an empty QVariant goes into both ContactName and Note. Every
            // row carries Total 1500.5, which the browser later shows as 1,500.50.
            q << "insert into Header (ID, Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, WhID, JobID, Total)"
                 " values (" << id << ", " << AppContext.BusinessDate.addDays(-days) << ", 1, 11, "
              << (name ? QVariant(QString::fromUtf8(name)) : QVariant()) << ", 1, "
              << (name ? QVariant(QStringLiteral("nota")) : QVariant()) << ", 1, 1, 1500.5)";
            exec(q);
        }
    }
    void TearDown() override
    {
        // The view is reset first, so the window is gone before the base fixture's teardown runs.
        view.reset();
        InvoiceTest::TearDown();
    }

    FrmInvoiceView &open()
    {
        // Replacing view destroys any browser an earlier call opened. The tests read the returned
        // window's model straight after Showdialog.
        view = std::make_unique<FrmInvoiceView>();
        view->Showdialog();
        return *view;
    }
    /// The numbers listed; `ours` keeps only the invoices this fixture made.
    QStringList numbers(bool ours = false) const
    {
        QStringList out;
        for (int i = 0; i < view->Model()->rowCount(); ++i) {
            const QString n = view->Model()->Text(i, InvoiceListModel::ColNumero);
            // A suffix check is enough: all five fixture numbers end in 990, while the demo's
            // numbers never reach three digits.
            if (!ours || n.endsWith(QLatin1String("990")))
                out << n;
        }
        return out;
    }
    void setFilters(bool de, int fromDays, bool ate, int toDays, const QString &text)
    {
        auto *chkDe = child<QCheckBox>(view.get(), "ChkDe");
        // Clicking only when the state differs keeps the call repeatable. A case that wants the
        // box checked leaves an already checked box alone instead of toggling it off.
        if (chkDe->isChecked() != de)
            chkDe->click();
        auto *chkAte = child<QCheckBox>(view.get(), "ChkAte");
        if (chkAte->isChecked() != ate)
            chkAte->click();
        // Both pickers are set even when their box is unchecked. The values are days before the
        // business date, so fromDays 10 with toDays 10 asks for that single day.
        child<QDateEdit>(view.get(), "Dt1")->setDate(AppContext.BusinessDate.addDays(-fromDays));
        child<QDateEdit>(view.get(), "Dt2")->setDate(AppContext.BusinessDate.addDays(-toDays));
        child<QLineEdit>(view.get(), "TxtNote")->setText(text);
    }
    void select(int row)
    {
        auto *lv = child<QTableView>(view.get(), "LV");
        lv->selectRow(row);
    }
    // indexOf gives -1 when the number is not listed.
    int rowOf(int id) const { return int(numbers().indexOf(QString::number(id))); }

    std::unique_ptr<FrmInvoiceView> view;
};

TEST_F(InvoiceViewTest, ListsTheBusinessDayAndRefreshesOnEveryFilterChange)
{
    FrmInvoiceView &v = open();
    EXPECT_EQ(v.windowTitle(), QStringLiteral("Facturas"));
    // The browser opens on the business day alone, so its row count must equal every Header row
    // dated that day, demo invoices included.
    const int today = scalar(Sql("select count(*) from Header where Date = ") << AppContext.BusinessDate).toInt();
    EXPECT_EQ(v.Model()->rowCount(), today);
    EXPECT_EQ(numbers(true), (QStringList{"4990"}));
    const int row = rowOf(4990);
    // 4990 was stored with Total 1500.5, account 11 and contact HOTEL O'MAR. The list formats the
    // total with a thousands separator and two decimals, and shows the account's client name apart
    // from the typed contact.
    EXPECT_EQ(v.Model()->Text(row, InvoiceListModel::ColTotal), QStringLiteral("1,500.50"));
    EXPECT_EQ(v.Model()->Text(row, InvoiceListModel::ColCliente), QStringLiteral("EMPRESA ALFA, LDA"));
    EXPECT_EQ(v.Model()->Text(row, InvoiceListModel::ColContacto), QStringLiteral("HOTEL O'MAR"));
    // the client account under "Cliente", the reference typed for it under "Contacto"
    EXPECT_EQ(v.Model()->headerData(InvoiceListModel::ColCliente, Qt::Horizontal).toString(), QStringLiteral("Cliente"));
    EXPECT_EQ(v.Model()->headerData(InvoiceListModel::ColContacto, Qt::Horizontal).toString(), QStringLiteral("Contacto"));

    // Typing an apostrophe simply searches for it.
    child<QLineEdit>(&v, "TxtNote")->setText(QStringLiteral("o'm"));
    // Only 4990's contact contains o'm, so the apostrophe reaches the search as a plain character
    // and no message is raised.
    EXPECT_EQ(numbers(), (QStringList{"4990"}));
    EXPECT_TRUE(ui->messages.isEmpty());

    // Each case sets both boxes, both dates as days back, and the text. With De checked, 99
    // matches as a substring of 1990, 2990 and 3990 on the day ten days back; 4990 (today) and 990
    // (400 days back) fall outside, and dropping Ate brings 4990 in. With De unchecked, a numeric
    // text selects that one number instead, so 990 lists 990 but not 1990 or 2990.
    const struct {
        bool de;
        int from;
        bool ate;
        int to;
        const char *text;
        QStringList expected;
    } cases[] = {
        {true, 10, true, 10, "99", {"1990", "2990", "3990"}}, // the number as a substring, within the dates
        {true, 10, true, 10, "", {"1990", "2990"}},           // a null text everywhere is not listed (3990)
        {true, 10, false, 0, "99", {"1990", "2990", "3990", "4990"}},
        {true, 500, true, 300, "JOAO", {"990"}},
        {false, 0, true, 0, "2990", {"2990"}}, // without a lower date: exactly that number
        {false, 0, false, 0, "990", {"990"}},
        {false, 0, true, 5, "joao", {"990", "1990"}}, // texts compare without regard to case
        {false, 0, false, 0, "joao", {"990", "1990"}},
    };
    for (const auto &c : cases) {
        setFilters(c.de, c.from, c.ate, c.to, QString::fromLatin1(c.text));
        // The case's flags and text go into the failure message, so a mismatch names its row of
        // the table.
        EXPECT_EQ(numbers(true), c.expected) << c.de << c.ate << c.text;
    }
    // Unchecking "De data" disables its picker and refreshes at once.
    setFilters(true, 10, true, 10, QStringLiteral("2990"));
    // ChkDe is checked at this point, so the click unchecks it. 2990 is then a number with no
    // lower date, and the exact-number rule lists it alone.
    child<QCheckBox>(&v, "ChkDe")->click();
    EXPECT_FALSE(child<QDateEdit>(&v, "Dt1")->isEnabled());
    EXPECT_EQ(numbers(), (QStringList{"2990"}));
}

TEST_F(InvoiceViewTest, PagesThroughALongListInDateOrder)
{
    // PageSize is a static of the model. It is set before the browser opens so the first page
    // holds five rows. It is set back to 200 once the fetching is done, so later tests do not
    // start with five-row pages.
    InvoiceListModel::PageSize = 5;
    FrmInvoiceView &v = open();
    setFilters(true, 500, true, 0, QString());
    QStringList seen = numbers();
    EXPECT_EQ(seen.size(), 5);
    // fetchMore with an invalid parent pulls the next page. The loop ends when canFetchMore
    // reports nothing left, so the whole 500-day range is loaded.
    while (v.Model()->canFetchMore({}))
        v.Model()->fetchMore({});
    InvoiceListModel::PageSize = 200;
    // The expected count applies the browser's empty-text rule: a row is listed only when its
    // system code, contact or note has a value, as the case that leaves 3990 out asserts.
    const int all = scalar(Sql("select count(*) from VwHeader where Date >= ") << AppContext.BusinessDate.addDays(-500)
                           << " and (CodigoSystema is not null or ContactName is not null or Note is not null)").toInt();
    EXPECT_EQ(v.Model()->rowCount(), all);
    QStringList dates;
    for (int i = 0; i < v.Model()->rowCount(); ++i)
        dates << QDate::fromString(v.Model()->Text(i, InvoiceListModel::ColData), QStringLiteral("dd/MM/yyyy")).toString(Qt::ISODate);
    QStringList sorted = dates;
    sorted.sort();
    EXPECT_EQ(dates, sorted);
    // removeDuplicates returns how many entries it dropped, so 0 means no invoice was listed twice
    // across page boundaries.
    EXPECT_EQ(numbers().removeDuplicates(), 0);
}

TEST_F(InvoiceViewTest, ANewInvoiceSavedFromTheBrowserIsAddedAtTheEnd)
{
    FrmInvoiceView &v = open();
    // A text that matches nothing empties the list. The saved invoice must then be the only row,
    // added even though it does not match the search.
    child<QLineEdit>(&v, "TxtNote")->setText(QStringLiteral("nothing like this"));
    ASSERT_EQ(v.Model()->rowCount(), 0);
    QStringList printed;
    // The script drives the editor that LaunchNew opens. It fills contact and note, queues the
    // answer to the item pick, inserts the line with Insert, adds a payment of 1500, captures the
    // preview into printed and saves.
    ui->modalScripts.push_back([&](QDialog &e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Nova factura"));
        child<QLineEdit>(&e, "TxtContact")->setText(QStringLiteral("JOAO"));
        child<QLineEdit>(&e, "TxtNote")->setText(QStringLiteral("Obra"));
        expectPick(QStringLiteral("000420"), QStringLiteral("1"), QStringLiteral("1500"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        addPayment(e, 1, 0, QStringLiteral("1500"));
        expectPreview(&printed);
        child<QPushButton>(&e, "CmdSave")->click();
    });
    v.LaunchNew();
    ASSERT_EQ(v.Model()->rowCount(), 1);
    // The row's system code must be the one the server stored for firstNewInvoice, and it must be
    // present at once rather than after a refresh.
    EXPECT_EQ(v.Model()->InvoiceID(0), firstNewInvoice);
    EXPECT_EQ(v.Model()->Text(0, InvoiceListModel::ColCodigoSystema),
              scalar(Sql() << "select CodigoSystema from Header where ID = " << firstNewInvoice).toString());
    EXPECT_FALSE(v.Model()->Text(0, InvoiceListModel::ColCodigoSystema).isEmpty()) << "the server's system code at once";
    EXPECT_EQ(v.Model()->Text(0, InvoiceListModel::ColTotal), QStringLiteral("1,500.00")) << "as the other rows show it";
    EXPECT_EQ(v.Model()->Text(0, InvoiceListModel::ColContacto), QStringLiteral("JOAO"));

    // Double click opens it read-only in the same editor.
    select(0);
    // select(0) makes the new invoice current. The script then checks that the editor opens as the
    // detail view of that ID, with its one line.
    ui->modalScripts.push_back([&](QDialog &e) {
        EXPECT_EQ(e.windowTitle(), QStringLiteral("Facturas detalhas"));
        EXPECT_EQ(child<QLineEdit>(&e, "TxtID")->text(), QString::number(firstNewInvoice));
        EXPECT_EQ(child<QTreeWidget>(&e, "LV")->topLevelItemCount(), 1);
    });
    // The doubleClicked signal is emitted with the first cell's index, which is what the browser
    // reacts to.
    emit child<QTableView>(&v, "LV")->doubleClicked(v.Model()->index(0, 0));
    // A new one after that starts empty.
    ui->modalScripts.push_back([&](QDialog &e) {
        EXPECT_EQ(child<QTreeWidget>(&e, "LV")->topLevelItemCount(), 0);
        EXPECT_EQ(child<QTreeWidget>(&e, "LvPayments")->topLevelItemCount(), 0);
        EXPECT_TRUE(child<QPushButton>(&e, "CmdSave")->isEnabled());
    });
    v.LaunchNew();
}

TEST_F(InvoiceViewTest, ANewInvoiceIsListedOnceWhenTheLaterPagesBringIt)
{
    // With one row per page the business day cannot load at once. The saved invoice is appended
    // locally, and the later pages fetched afterwards also bring it from the server.
    InvoiceListModel::PageSize = 1;
    FrmInvoiceView &v = open();
    ASSERT_TRUE(v.Model()->canFetchMore({})) << "the business day fills more than a page";
    QStringList printed;
    ui->modalScripts.push_back([&](QDialog &e) {
        child<QLineEdit>(&e, "TxtContact")->setText(QStringLiteral("JOAO"));
        child<QLineEdit>(&e, "TxtNote")->setText(QStringLiteral("Obra"));
        expectPick(QStringLiteral("000420"), QStringLiteral("1"), QStringLiteral("1500"));
        press(child<QTreeWidget>(&e, "LV"), Qt::Key_Insert);
        addPayment(e, 1, 0, QStringLiteral("1500"));
        expectPreview(&printed);
        child<QPushButton>(&e, "CmdSave")->click();
    });
    v.LaunchNew();
    while (v.Model()->canFetchMore({}))
        v.Model()->fetchMore({});
    InvoiceListModel::PageSize = 200;
    // Both checks must hold: the new number appears exactly once, and no other number repeats
    // either.
    EXPECT_EQ(numbers().count(QString::number(firstNewInvoice)), 1);
    EXPECT_EQ(numbers().removeDuplicates(), 0);
}

} // namespace

TEST_F(InvoiceViewTest, OneOrTwoTypedCharactersFindWhatTheTextItselfFinds)
{
    // The short-gram probe only narrows the search: it never loses an invoice the text matches,
    // in any case, across code, client and description, and with or without a number yet.
    exec("insert into Header (ID, Date, InvoiceTypeID, AccountID, ContactName, UserID, Note, WhID, JobID, Total)"
         " values (5990, current_date, 1, 11, 'Conceição', 1, 'Entrega ÀS 9', 1, 1, 10)");
    // The inputs mix case, accents, an apostrophe, leading or trailing spaces and texts that match
    // nothing, each one or two characters long.
    for (const char *typed : {"h", "HO", "o'", "'", " m", "ç", "ÇÃ", "às", "FT", "t ", "9", "x", "zq"}) {
        const QString text = QString::fromUtf8(typed);
        for (bool from : {true, false}) {
            // from drives both date flags. When it is false neither bound applies, and the plain
            // query below adds no date clause.
            InvoiceFilter f{from, AppContext.BusinessDate.addDays(-30), from, AppContext.BusinessDate, text};
            // Texts IsNumericSearch accepts take the exact-number path rather than the text
            // search, so they are not compared here.
            if (IsNumericSearch(text))
                continue;
            Sql probed;
            probed << "select count(*) from VwHeader where " << InvoiceFilterCondition(f);
            Sql plain;
            // The reference query matches the text anywhere in the system code, contact or note
            // with case-insensitive ilike, with no narrowing step.
            plain << "select count(*) from VwHeader where (CodigoSystema ilike '%' || " << text
                  << "::text || '%' or ContactName ilike '%' || " << text << "::text || '%' or Note ilike '%' || " << text
                  << "::text || '%')";
            if (from)
                plain << " and Date between " << f.from << " and " << f.to;
            // Equal counts mean the probe may narrow the scan but never drops a row the plain
            // match keeps. typed names the failing input.
            EXPECT_EQ(scalar(probed).toInt(), scalar(plain).toInt()) << typed;
        }
    }
}
