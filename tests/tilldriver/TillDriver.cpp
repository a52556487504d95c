// The fault run in one file: the tills that sell through it, the ledgers they keep and the check
// of the database against those ledgers share the run's private types (Tender, TillLedger).
#include "TillDriver.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DriverUi.h"
#include "FaultCluster.h"
#include "FaultInjector.h"
#include "InvoiceDesk.h"
#include "LoadConfig.h"
#include "Recordset.h"
#include "Settings.h"
#include "TillPosting.h"
#include "Transaction.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

namespace {

using Messages = QList<QPair<QString, Ui::Icon>>;

// An item a till may sell. Its IVA is zero when the shop applies none (see TillDriver::run).
struct Item {
    qint32 id = 0;
    Decimal price;
    Decimal iva;
};

/// One posting a till tried, and what it was told.
struct Tender {
    // The sale key the posting was tendered under. Each tender gets a fresh one.
    QUuid key;
    // An index into TillLedger::carts.
    int cart = 0;
    // A tender is Pending until the till learns its outcome. LedgerCheck fails any tender still
    // Pending.
    enum class State { Stored, NotStored, Pending } state = State::Pending;
    // The invoice the till was told was stored. It must equal the ID of the header stored under
    // the tender's key.
    qint32 invoiceId = 0;
};

/// Everything one till did.
struct TillLedger {
    // Every cart made, in order. Index c is sale c, whether or not it was ever stored.
    QList<Sale> carts;
    // Every posting attempt. A cart has several when postings fail.
    QList<Tender> tenders;
    QStringList violations;
    int refused = 0;
    int refusedOther = 0; ///< of those, refused for a reason other than a broken link or server
    QString firstOther;
    // The postings whose outcome was unknown when they returned.
    int unknown = 0;
    // The unknown postings that a later settle found stored.
    int settledStored = 0;

    /// Counts a refusal told with `text`.
    void countRefusal(const QString &text);
};

/// The texts of a posting refused because the link or the server broke: what the faults cause.
bool IsFaultMessage(const QString &text)
{
    // These refusals are counted as caused by faults. The busy texts are left out, so a busy
    // refusal counts toward refusedOther.
    static const QStringList known = {
        QString::fromUtf8(SalePosting::LostMessage),
        QString::fromUtf8(SalePosting::UnknownMessage),
        QString::fromUtf8(Transaction::NoServerMessage),
        QStringLiteral("Noa pode definir conta bancaria de multicaixa."),
        QString::fromUtf8(PostingKeys::LostMessage),
        QString::fromUtf8(PostingKeys::UnknownMessage),
    };
    return known.contains(text);
}

void TillLedger::countRefusal(const QString &text)
{
    ++refused;
    if (!IsFaultMessage(text)) {
        ++refusedOther;
        // Only the first text of another kind is kept, for the report.
        if (firstOther.isEmpty())
            firstOther = text;
    }
}

/// What a cashier may be told when a posting fails: the till's own texts, all Portuguese.
bool IsTillFailureMessage(const QString &text)
{
    // A refusal shown with any text outside this list is a violation. The list includes the busy
    // texts that IsFaultMessage omits.
    static const QStringList known = {
        QString::fromUtf8(SalePosting::LostMessage),
        QString::fromUtf8(SalePosting::BusyMessage),
        QString::fromUtf8(SalePosting::UnknownMessage),
        QString::fromUtf8(Transaction::NoServerMessage),
        QStringLiteral("Noa pode definir conta bancaria de multicaixa."),
        // the invoice editor's
        QString::fromUtf8(PostingKeys::LostMessage),
        QString::fromUtf8(PostingKeys::BusyMessage),
        QString::fromUtf8(PostingKeys::UnknownMessage),
    };
    return known.contains(text);
}

QString Describe(const Messages &m)
{
    QStringList t;
    for (const auto &p : m)
        t << QStringLiteral("\"%1\"").arg(p.first);
    // Gives "nothing" for an empty list, so a violation can say that the cashier was told nothing.
    return t.isEmpty() ? QStringLiteral("nothing") : t.join(QStringLiteral(", "));
}

// A null or unparsable text gives a default Decimal.
Decimal Dec(const PgResult &r, int row, int col) { return Decimal::parse(r.text(row, col)).value_or(Decimal()); }

/// The payments the till sends for a sale, as (type, amount).
QList<QPair<int, Decimal>> ExpectedPayments(const Sale &s)
{
    // Payment type 1 is cash and type 2 is card. Cash comes first and is left out when the card
    // covers the whole total. For example, a total of 130 with 30 on the card gives (1, 100) and
    // (2, 30).
    if (s.multicaixa.isZero())
        return {{1, s.total}};
    QList<QPair<int, Decimal>> p;
    if (s.multicaixa < s.total)
        p.append({1, s.total - s.multicaixa});
    p.append({2, s.multicaixa});
    return p;
}

// One cashier on its own thread. It has its own TillPosting or InvoiceDesk, its own seeded random
// generator, and a ledger that TillDriver::run reads after the thread ends.
class Till {
public:
    Till(int number, bool office, const QList<Item> &items, unsigned seed, int sales, int giveUpMs,
         std::atomic<int> &done, const FaultInjector &injector)
        : m_number(number), m_office(office), m_items(items), m_rng(seed), m_sales(sales), m_giveUpMs(giveUpMs),
          m_done(done), m_injector(injector)
    {
    }

    TillLedger ledger;

    void run()
    {
        // From here on, every message this thread shows lands in m_shown.
        DriverUi::collectInto(&m_shown);
        for (int c = 0; c < m_sales; ++c) {
            // The last sale waits for the last fault, so that every till sells after it.
            while (c == m_sales - 1 && !m_injector.finished())
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            // The cart is recorded before posting, so a cart that is never stored still shows up
            // in LedgerCheck as stored zero times.
            ledger.carts.append(makeCart());
            // A till that gives up stops selling its remaining carts.
            if (!(m_office ? invoice(c) : sell(c)))
                break;
            // The counter rises once per stored sale. It is the progress that the injector polls.
            ++m_done;
        }
        DriverUi::collectInto(nullptr);
    }

private:
    Sale makeCart()
    {
        Sale s;
        s.accountId = AppContext.DefAccountID;
        s.client = QStringLiteral("CLIENTE DE CAIXA");
        s.userId = 2;
        s.reference = QStringLiteral("caixa %1").arg(m_number);
        s.warehouseId = 1;
        // The quantities include the fractions 1.25 and 0.5.
        static const Decimal qtys[] = {1, 2, 3, *Decimal::parse(u"1.25"), *Decimal::parse(u"0.5")};
        const int lines = std::uniform_int_distribution<int>(1, 4)(m_rng);
        for (int i = 0; i < lines; ++i) {
            const Item &it = m_items[std::uniform_int_distribution<int>(0, int(m_items.size()) - 1)(m_rng)];
            SaleLine l;
            l.itemId = it.id;
            l.qty = qtys[std::uniform_int_distribution<int>(0, 4)(m_rng)];
            l.price = it.price;
            // The cart total is the sum of the line amounts, which include IVA.
            l.amount = LineAmount(l.qty, l.price, it.iva);
            s.total += l.amount;
            s.lines.append(l);
        }
        // Most pay cash; some all on the card, some part on each (the office's invoices in cash).
        const int pay = std::uniform_int_distribution<int>(0, 9)(m_rng);
        if (m_office)
            return s;
        // One cart in ten (pay 0) goes wholly on the card. Another one in ten with a total over
        // 100 pays 100 in cash and the rest on the card, so a total of 130 puts 30 on the card.
        if (pay == 0)
            s.multicaixa = s.total;
        else if (pay == 1 && Decimal(100) < s.total)
            s.multicaixa = s.total - Decimal(100);
        return s;
    }

    void violation(const QString &what) { ledger.violations << QStringLiteral("caixa %1: %2").arg(m_number).arg(what); }

    // The search runs newest first and returns -1 when no tender has the pending key.
    int pendingTender() const
    {
        for (int i = int(ledger.tenders.size()) - 1; i >= 0; --i)
            if (ledger.tenders[i].key == m_till.pendingKey())
                return i;
        return -1;
    }

    /// Tenders cart `c` until it is stored, as a cashier does after each failure.
    bool sell(int c)
    {
        // The give-up limit covers all the retries of one sale, not each attempt.
        QElapsedTimer since;
        since.start();
        for (;;) {
            if (since.elapsed() > m_giveUpMs) {
                violation(QStringLiteral("could not sell again for %1 s").arg(m_giveUpMs / 1000));
                return false;
            }
            // An earlier posting whose commit went unanswered is settled before anything new is
            // posted. This keeps a sale from being stored twice.
            if (m_till.hasPending()) {
                const int p = pendingTender();
                m_shown.clear();
                PostingResult found;
                const TillPosting::Settled settled = m_till.settle(found);
                // The cart counts as sold without posting again. The cashier must see exactly one
                // information message that names the invoice.
                if (settled == TillPosting::Settled::Stored) {
                    ledger.tenders[p].state = Tender::State::Stored;
                    ledger.tenders[p].invoiceId = found.invoiceId;
                    ++ledger.settledStored;
                    if (m_shown != Messages{{TillPosting::previousStoredMessage(found.invoiceId), Ui::Icon::Information}})
                        violation(QStringLiteral("a sale found stored was told as %1").arg(Describe(m_shown)));
                    return true;
                }
                // The outcome is still unknown, so the same warning is expected and the till
                // retries after a pause.
                if (settled == TillPosting::Settled::Unknown) {
                    if (m_shown != Messages{{QString::fromUtf8(SalePosting::UnknownMessage), Ui::Icon::Warning}})
                        violation(QStringLiteral("an unsettled sale was told as %1").arg(Describe(m_shown)));
                    pause();
                    continue;
                }
                // A posting found not stored must produce no message, and the cart is then posted
                // again.
                ledger.tenders[p].state = Tender::State::NotStored;
                if (!m_shown.isEmpty())
                    violation(QStringLiteral("a sale found not stored was told as %1").arg(Describe(m_shown)));
            }

            Sale sale = ledger.carts[c];
            // A fresh key for each tender lets LedgerCheck tie each stored header to exactly one
            // tender.
            sale.key = QUuid::createUuid();
            // The tender is recorded as Pending before the post. The reference taken next stays
            // valid, because nothing else is appended before the switch ends.
            ledger.tenders.append({sale.key, c, Tender::State::Pending, 0});
            Tender &t = ledger.tenders.last();
            m_shown.clear();
            const PostingResult r = m_till.post(sale);
            switch (r.outcome) {
            case PostingResult::Outcome::Stored:
                t.state = Tender::State::Stored;
                t.invoiceId = r.invoiceId;
                if (!m_shown.isEmpty())
                    violation(QStringLiteral("a stored sale was told as %1").arg(Describe(m_shown)));
                if (r.storedTotal != sale.total)
                    violation(QStringLiteral("invoice %1 stored %2 for a total of %3")
                                  .arg(r.invoiceId)
                                  .arg(r.storedTotal.toString(), sale.total.toString()));
                return true;
            case PostingResult::Outcome::Refused:
                t.state = Tender::State::NotStored;
                // When nothing was shown, value(0) gives an empty text, which counts as a refusal
                // for another reason.
                ledger.countRefusal(m_shown.value(0).first);
                if (m_shown.size() != 1 || !IsTillFailureMessage(m_shown[0].first))
                    violation(QStringLiteral("a sale not stored was told as %1").arg(Describe(m_shown)));
                break;
            // The tender stays Pending. The next pass through the loop settles it through
            // hasPending.
            case PostingResult::Outcome::Unknown:
                ++ledger.unknown;
                // An unknown outcome may be shown as either an error or a warning.
                if (m_shown != Messages{{QString::fromUtf8(SalePosting::UnknownMessage), Ui::Icon::Error}}
                    && m_shown != Messages{{QString::fromUtf8(SalePosting::UnknownMessage), Ui::Icon::Warning}})
                    violation(QStringLiteral("a sale of unknown outcome was told as %1").arg(Describe(m_shown)));
                break;
            }
            pause();
        }
    }

    /// Cart `c` as the invoice editor posts it: the same lines, paid in cash.
    static InvoiceDraft draftOf(const Sale &s)
    {
        // The cart's client becomes the draft's reference and the till reference becomes its note.
        // The draft has one cash payment of the whole total.
        InvoiceDraft d;
        d.accountId = s.accountId;
        d.reference = s.client;
        d.userId = s.userId;
        d.note = s.reference;
        d.jobId = 1;
        d.whId = s.warehouseId;
        for (const SaleLine &l : s.lines)
            d.lines.append({l.itemId, l.qty, l.price});
        d.payments.append({1, 0, s.total});
        return d;
    }

    /// Saves cart `c` through the invoice editor's posting until it is stored, as an operator
    /// does after each failure. Each save first settles a save whose commit went unanswered.
    bool invoice(int c)
    {
        QElapsedTimer since;
        since.start();
        for (;;) {
            if (since.elapsed() > m_giveUpMs) {
                violation(QStringLiteral("could not invoice again for %1 s").arg(m_giveUpMs / 1000));
                return false;
            }
            // The state is taken before save. save() may settle a pending save first, and it
            // changes currentKey only when it makes a new attempt.
            const bool hadPending = m_desk.hasPending();
            const QUuid pending = m_desk.pendingKey();
            const QUuid before = m_desk.currentKey();
            m_shown.clear();
            const PostingOutcome r = m_desk.save(draftOf(ledger.carts[c]));
            const bool attempted = m_desk.currentKey() != before;
            if (hadPending) {
                int p = -1;
                // The loop stops at the newest tender that carries the pending key.
                for (int i = int(ledger.tenders.size()) - 1; i >= 0 && p < 0; --i)
                    if (ledger.tenders[i].key == pending)
                        p = i;
                // save() only settled the pending save and made no new attempt. A stored result
                // finishes the cart, and anything else means the outcome is still unknown.
                if (!attempted) {
                    if (r.state == PostingOutcome::State::Stored) {
                        ledger.tenders[p].state = Tender::State::Stored;
                        ledger.tenders[p].invoiceId = r.documentId;
                        ++ledger.settledStored;
                        if (m_shown != Messages{{PostingKeys::StoredMessage(r.documentId), Ui::Icon::Information}})
                            violation(QStringLiteral("an invoice found stored was told as %1").arg(Describe(m_shown)));
                        return true;
                    }
                    if (m_shown != Messages{{QString::fromUtf8(PostingKeys::UnknownMessage), Ui::Icon::Warning}})
                        violation(QStringLiteral("an unsettled invoice was told as %1").arg(Describe(m_shown)));
                    pause();
                    continue;
                }
                // A new attempt means the pending save was found not stored.
                ledger.tenders[p].state = Tender::State::NotStored;
            }
            // The new attempt is recorded under the key that save() just used.
            ledger.tenders.append({m_desk.currentKey(), c, Tender::State::Pending, 0});
            Tender &t = ledger.tenders.last();
            switch (r.state) {
            case PostingOutcome::State::Stored:
                t.state = Tender::State::Stored;
                t.invoiceId = r.documentId;
                if (!m_shown.isEmpty())
                    violation(QStringLiteral("a stored invoice was told as %1").arg(Describe(m_shown)));
                return true;
            case PostingOutcome::State::Refused:
                t.state = Tender::State::NotStored;
                ledger.countRefusal(m_shown.value(0).first);
                if (m_shown.size() != 1 || !IsTillFailureMessage(m_shown[0].first))
                    violation(QStringLiteral("an invoice not stored was told as %1").arg(Describe(m_shown)));
                break;
            case PostingOutcome::State::Unknown:
                ++ledger.unknown;
                // Unlike a till sale, an unknown invoice accepts only the warning icon.
                if (m_shown != Messages{{QString::fromUtf8(PostingKeys::UnknownMessage), Ui::Icon::Warning}})
                    violation(QStringLiteral("an invoice of unknown outcome was told as %1").arg(Describe(m_shown)));
                break;
            }
            pause();
        }
    }

    /// The cashier reads the message and tenders again.
    void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(50, 250)(m_rng))); }

    int m_number;
    bool m_office;
    // This is a reference to the item list owned by TillDriver::run, which outlives every till.
    const QList<Item> &m_items;
    std::mt19937 m_rng;
    int m_sales;
    int m_giveUpMs;
    // A counter shared by all tills and read by the injector's progress callback.
    std::atomic<int> &m_done;
    const FaultInjector &m_injector;
    // Used only by shop tills. m_desk below is used only by office tills.
    TillPosting m_till;
    InvoiceDesk m_desk;
    // Cleared before each posting, so it holds only the messages of that posting.
    Messages m_shown;
};

/// Checks the database against the tills' ledgers.
class LedgerCheck {
public:
    // Only headers with an ID of firstInvoice or more are checked. Failures are appended to the
    // caller's list.
    LedgerCheck(PgConnection &db, qint32 firstInvoice, QStringList &violations)
        : m_db(db), m_first(firstInvoice), m_violations(violations)
    {
    }

    void run(const QList<TillLedger> &ledgers, const std::map<qint32, Decimal> &startStock)
    {
        load();
        std::map<qint32, Decimal> sold;
        QSet<QUuid> told;
        QSet<qint32> invoices;
        for (int t = 0; t < ledgers.size(); ++t) {
            const TillLedger &l = ledgers[t];
            // Counts how many tenders of each cart were stored. Each cart must come out at exactly
            // one.
            QList<int> storedPerCart(l.carts.size(), 0);
            for (const Tender &tender : l.tenders) {
                // Every tendered key is remembered whatever its state, so a stored header under
                // any of them has a known origin.
                told.insert(tender.key);
                const auto h = m_headers.constFind(tender.key);
                if (tender.state == Tender::State::Pending) {
                    fail(QStringLiteral("caixa %1: a tender was never settled").arg(t + 1));
                    continue;
                }
                if (tender.state == Tender::State::NotStored) {
                    if (h != m_headers.constEnd())
                        fail(QStringLiteral("caixa %1: invoice %2 is stored, but the till was told it was not")
                                 .arg(t + 1)
                                 .arg(h->id));
                    continue;
                }
                // The count rises before the presence check, so a tender reported stored but
                // absent still counts toward the one-per-cart rule.
                ++storedPerCart[tender.cart];
                if (h == m_headers.constEnd()) {
                    fail(QStringLiteral("caixa %1: invoice %2 was reported stored and is absent").arg(t + 1).arg(tender.invoiceId));
                    continue;
                }
                if (h->id != tender.invoiceId)
                    fail(QStringLiteral("caixa %1: told invoice %2, stored as %3").arg(t + 1).arg(tender.invoiceId).arg(h->id));
                // Two tenders pointing at one header would mean a single sale was told to two
                // postings.
                if (invoices.contains(h->id))
                    fail(QStringLiteral("invoice %1 told to two tenders").arg(h->id));
                invoices.insert(h->id);
                const Sale &sale = l.carts[tender.cart];
                checkWhole(*h, sale);
                // Sold quantities come only from tenders whose header was found, and feed
                // checkStock.
                for (const SaleLine &line : sale.lines)
                    sold[line.itemId] += line.qty;
            }
            // Zero means the cart was never stored, for example by a till that gave up. Two means
            // it was stored twice.
            for (int c = 0; c < storedPerCart.size(); ++c)
                if (storedPerCart[c] != 1)
                    fail(QStringLiteral("caixa %1: sale %2 stored %3 times").arg(t + 1).arg(c + 1).arg(storedPerCart[c]));
        }
        for (auto it = m_headers.cbegin(); it != m_headers.cend(); ++it)
            if (!told.contains(it.key()))
                fail(QStringLiteral("invoice %1 is stored under a key no till tendered").arg(it->id));
        // Every header made during the run must carry a sale key.
        if (m_unkeyed > 0)
            fail(QStringLiteral("%1 invoices without a sale key appeared").arg(m_unkeyed));
        checkNumbering();
        checkStock(startStock, sold);
    }

private:
    struct Stored {
        qint32 id = 0;
        Decimal total;
        QList<SaleLine> lines;
        QList<QPair<int, Decimal>> payments;
    };

    // Failures beyond 200 are dropped so the report stays readable.
    void fail(const QString &what)
    {
        if (m_violations.size() < 200)
            m_violations << what;
    }

    void load()
    {
        PgResult h = m_db.exec(Sql() << "select ID, SaleKey::text, Total from Header where ID >= " << m_first << " order by ID");
        QHash<qint32, QUuid> keyOf;
        for (int i = 0; i < h.rows(); ++i) {
            // A header without a key is counted and kept out of the key map. Its lines and
            // payments are then skipped below.
            if (h.isNull(i, 1)) {
                ++m_unkeyed;
                continue;
            }
            const QUuid key = QUuid::fromString(h.text(i, 1));
            Stored s;
            s.id = h.text(i, 0).toInt();
            s.total = Dec(h, i, 2);
            // A duplicate key is a failure, and the later header replaces the earlier one in the
            // map.
            if (m_headers.contains(key))
                fail(QStringLiteral("key %1 stored twice").arg(key.toString()));
            m_headers.insert(key, s);
            keyOf.insert(s.id, key);
        }
        // Lines are ordered by ID so checkWhole can compare them position by position with the
        // cart's lines.
        PgResult l = m_db.exec(Sql() << "select InvoiceID, ItemID, Qty, SellingPrice, LineTotal from InvoiceLine"
                                        " where InvoiceID >= " << m_first << " order by InvoiceID, ID");
        for (int i = 0; i < l.rows(); ++i) {
            const auto k = keyOf.constFind(l.text(i, 0).toInt());
            if (k != keyOf.constEnd())
                m_headers[*k].lines.append({l.text(i, 1).toInt(), Dec(l, i, 2), Dec(l, i, 3), Dec(l, i, 4)});
        }
        PgResult p = m_db.exec(Sql() << "select InvoiceID, PaymentTypeID, Amount from InvoicePayments"
                                        " where InvoiceID >= " << m_first << " order by InvoiceID, ID");
        for (int i = 0; i < p.rows(); ++i) {
            const auto k = keyOf.constFind(p.text(i, 0).toInt());
            if (k != keyOf.constEnd())
                m_headers[*k].payments.append({p.text(i, 1).toInt(), Dec(p, i, 2)});
        }
    }

    void checkWhole(const Stored &h, const Sale &sale)
    {
        // The total read from the database is compared with the total the till computed for the
        // cart.
        if (h.total != sale.total)
            fail(QStringLiteral("invoice %1: total %2, the till showed %3").arg(h.id).arg(h.total.toString(), sale.total.toString()));
        // The comparison stops at the first line that differs.
        bool linesOk = h.lines.size() == sale.lines.size();
        for (int i = 0; linesOk && i < h.lines.size(); ++i) {
            const SaleLine &a = h.lines[i];
            const SaleLine &b = sale.lines[i];
            linesOk = a.itemId == b.itemId && a.qty == b.qty && a.price == b.price && a.amount == b.amount;
        }
        if (!linesOk)
            fail(QStringLiteral("invoice %1: %2 lines stored, not the %3 the till sent").arg(h.id).arg(h.lines.size()).arg(sale.lines.size()));
        // Payments are compared in stored order with ExpectedPayments.
        if (h.payments != ExpectedPayments(sale))
            fail(QStringLiteral("invoice %1: payments are not the ones the till sent").arg(h.id));
    }

    void checkNumbering()
    {
        // Within each series (type and year) the new numbers follow the last one before the
        // run, one by one; and no system code appears twice anywhere.
        PgResult r = m_db.exec(Sql() << "select InvoiceTypeID, SysYear, count(*), count(distinct SysNumber),"
                                        " min(SysNumber), max(SysNumber),"
                                        " (select coalesce(max(o.SysNumber), 0) from Header o where o.ID < " << m_first
                                     << " and o.InvoiceTypeID = h.InvoiceTypeID and o.SysYear = h.SysYear)"
                                        " from Header h where ID >= " << m_first << " group by InvoiceTypeID, SysYear");
        for (int i = 0; i < r.rows(); ++i) {
            const qint64 n = r.text(i, 2).toLongLong();
            const qint64 distinct = r.text(i, 3).toLongLong();
            const qint64 lo = r.text(i, 4).toLongLong();
            const qint64 hi = r.text(i, 5).toLongLong();
            const qint64 before = r.text(i, 6).toLongLong();
            // Example: if the series held up to number 10 before the run and gained 3 invoices,
            // the new numbers must be exactly 11 to 13, all distinct.
            if (distinct != n || lo != before + 1 || hi != before + n)
                fail(QStringLiteral("series %1/%2: %3 invoices numbered %4 to %5 after %6 (%7 distinct)")
                         .arg(r.text(i, 0), r.text(i, 1))
                         .arg(n)
                         .arg(lo)
                         .arg(hi)
                         .arg(before)
                         .arg(distinct));
        }
        // The system code is checked across every header, not only those made during the run.
        PgResult d = m_db.exec("select count(*) - count(distinct CodigoSystema) from Header where CodigoSystema is not null");
        if (d.text(0, 0).toInt() != 0)
            fail(QStringLiteral("%1 system codes appear twice").arg(d.text(0, 0)));
    }

    void checkStock(const std::map<qint32, Decimal> &start, const std::map<qint32, Decimal> &sold)
    {
        PgResult r = m_db.exec("select ItemID, Qty from Wh_Item where WhID = 1");
        std::map<qint32, Decimal> now;
        for (int i = 0; i < r.rows(); ++i)
            now[r.text(i, 0).toInt()] = Dec(r, i, 1);
        for (const auto &[item, qty] : sold) {
            const auto s = start.find(item);
            // An item with no starting row counts from zero.
            const Decimal expected = (s == start.end() ? Decimal() : s->second) - qty;
            // A missing Wh_Item row reads as zero here, because the map's operator[] inserts a
            // default Decimal.
            if (now[item] != expected)
                fail(QStringLiteral("item %1: stock %2, expected %3").arg(item).arg(now[item].toString(), expected.toString()));
        }
        // Items that no till sold must keep their starting stock.
        for (const auto &[item, qty] : start)
            if (!sold.count(item) && now[item] != qty)
                fail(QStringLiteral("item %1 sold by no till: stock moved from %2 to %3").arg(item).arg(qty.toString(), now[item].toString()));
    }

    PgConnection &m_db;
    qint32 m_first;
    QStringList &m_violations;
    QHash<QUuid, Stored> m_headers;
    int m_unkeyed = 0;
};

} // namespace

QString TillRunReport::summary() const
{
    // The other-refusals line goes first. The chained arg calls below fill %1 to %13 in order.
    QString other = QStringLiteral("refused for other reasons than the faults: %1").arg(refusedOther);
    if (!firstOtherRefusal.isEmpty())
        other += QStringLiteral(" (first: %1)").arg(firstOtherRefusal);
    return other + QLatin1Char('\n')
           + QStringLiteral("sales stored: %1\ntenders: %2 (refused %3, unanswered commits %4, of which found stored %5)\n"
                          "faults injected: %6 (%7 terminations ending %8 sessions, %9 during a commit; %10 restarts)\n"
                          "time: %11 s\nthroughput: %12 sales/s\ninvariants: %13")
        .arg(salesStored)
        .arg(tenders)
        .arg(refused)
        .arg(unknown)
        .arg(settledStored)
        .arg(faults())
        .arg(terminations)
        .arg(sessionsEnded)
        .arg(commitsCut)
        .arg(restarts)
        .arg(seconds, 0, 'f', 1)
        .arg(salesPerSecond(), 0, 'f', 1)
        .arg(violations.isEmpty() ? QStringLiteral("all hold") : QStringLiteral("%1 broken").arg(violations.size()));
}

TillDriver::TillDriver(FaultCluster &cluster, QString database) : m_cluster(cluster), m_database(std::move(database))
{
    // Points the program at the fault cluster over TCP, as a route line would.
    AppContext.reset();
    AppContext.ServerName = m_cluster.dataSource();
    AppContext.DatabaseName = m_database;
    AppContext.Adapter = std::make_unique<Adapter>();
    AppContext.Adapter->SetPassword(Settings::databasePassword());
    // Every till signs its sales.
    Settings::SaveSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyFile),
                          m_cluster.makeSigningKey());
}

TillRunReport TillDriver::run(const TillRunOptions &options)
{
    TillRunReport report;
    // DriverUi stays installed for the whole run, till threads included.
    DriverUi ui;
    if (!LoadConfig()) {
        report.violations << QStringLiteral("the shop's configuration did not load");
        return report;
    }
    QList<Item> items;
    {
        // Up to 40 enabled, priced items from warehouse 1 form the catalogue that every till draws
        // from.
        Recordset rs = AppContext.Adapter->query("select ID, Price, IVAPercent from VwWhItem where WhID = 1 and Enabled = 1"
                                                 " and Price > 0 order by ID limit 40");
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            items.append({qint32(rs.number(QStringLiteral("ID"))), rs.decimal(QStringLiteral("Price")),
                          AppContext.ApplyIVA == 1 ? rs.decimal(QStringLiteral("IVAPercent")) : Decimal()});
    }
    if (items.isEmpty()) {
        report.violations << QStringLiteral("the shop has no items to sell");
        return report;
    }
    auto db = m_cluster.superConnect(m_database);
    std::map<qint32, Decimal> startStock;
    {
        // Starting stock of warehouse 1, the warehouse that every cart uses.
        PgResult r = db->exec("select ItemID, Qty from Wh_Item where WhID = 1");
        for (int i = 0; i < r.rows(); ++i)
            startStock[r.text(i, 0).toInt()] = Dec(r, i, 1);
    }
    // The first invoice ID of the run. For example, a highest ID of 57 gives 58, and an empty
    // table gives 1.
    const qint32 firstInvoice = db->exec("select coalesce(max(ID), 0) + 1 from Header").text(0, 0).toInt();
    // The session is closed before the faults begin. An immediate restart would cut it anyway.
    db.reset();

    std::atomic<int> done{0};
    // Faults fall within the sales before each till's last one, which waits for them.
    FaultInjector injector(m_cluster, m_database, options.tills * (options.salesPerTill - 1), options.faults,
                           options.restarts, options.seed);
    std::vector<std::unique_ptr<Till>> tills;
    // The last officeTills numbers are office tills. Each till's seed is the run's seed times 1000
    // plus its index.
    for (int t = 0; t < options.tills; ++t)
        tills.push_back(std::make_unique<Till>(t + 1, t >= options.tills - options.officeTills, items,
                                               options.seed * 1000 + unsigned(t), options.salesPerTill,
                                               options.giveUpMs, done, injector));

    QElapsedTimer clock;
    clock.start();
    injector.start([&done] { return done.load(); });
    std::vector<std::thread> threads;
    for (auto &t : tills)
        threads.emplace_back([&t] { t->run(); });
    for (std::thread &th : threads)
        th.join();
    // Elapsed time stops when the tills finish, before the injector is stopped.
    report.seconds = double(clock.nsecsElapsed()) / 1e9;
    // If a till gave up early the injector may still be polling. stop() ends it and joins.
    injector.stop();

    report.terminations = injector.terminations();
    report.restarts = injector.restarts();
    report.sessionsEnded = injector.sessionsEnded();
    report.commitsCut = injector.commitsCut();
    if (!injector.error().isEmpty())
        report.violations << QStringLiteral("the injector failed: %1").arg(injector.error());
    if (report.faults() < options.faults)
        report.violations << QStringLiteral("only %1 of %2 faults were injected").arg(report.faults()).arg(options.faults);
    // A message shown outside any till's thread is a violation.
    for (const QString &s : ui.stray())
        report.violations << QStringLiteral("a message from outside any till: %1").arg(s);

    QList<TillLedger> ledgers;
    for (auto &t : tills) {
        ledgers.append(t->ledger);
        report.violations << t->ledger.violations;
        report.tenders += int(t->ledger.tenders.size());
        report.refused += t->ledger.refused;
        report.refusedOther += t->ledger.refusedOther;
        // The first non-empty text in till order is reported.
        if (report.firstOtherRefusal.isEmpty())
            report.firstOtherRefusal = t->ledger.firstOther;
        report.unknown += t->ledger.unknown;
        report.settledStored += t->ledger.settledStored;
    }
    // Sales stored counts the carts that returned true, including those settled as stored.
    report.salesStored = done.load();

    AppContext.Adapter->pool()->clear(); // sessions of before the last restart
    auto check = m_cluster.superConnect(m_database);
    // The check runs as superuser on a fresh session once every fault is over.
    LedgerCheck(*check, firstInvoice, report.violations).run(ledgers, startStock);
    return report;
}
