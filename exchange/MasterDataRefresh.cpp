#include "MasterDataRefresh.h"

#include "Adapter.h"
#include "ConnectionPool.h"
#include "DbError.h"
#include "ExchangeCopy.h"
#include "ExchangeFile.h"
#include "ExchangeJob.h"

#include <QElapsedTimer>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>

namespace {

struct StagedTable {
    const char *file;
    const char *staging;
    QList<ColumnPair> columns;
};

// The master data file's tables in the order they are read, each with every column the
// refresh takes from it: a file without one of them is refused (nothing would be blanked).
const QList<StagedTable> Tables{
    {"Item", "Tmp_Main_Svr_Items",
     {{"ID", "ID", StageKind::Int}, {"Code", "Code"}, {"Name", "Description1"}, {"Description2", "Description2"},
      {"Reference", "Reference"}, {"ColorID", "ColorID", StageKind::Int}, {"Pack", "Packing"},
      {"Price", "Price1", StageKind::Decimal}, {"Cost", "CurrAvgCost", StageKind::Decimal},
      {"FamilyID", "ItemFamilyID", StageKind::Int}, {"Enabled", "Enabled", StageKind::SmallInt},
      {"Guarantee", "Guarantee", StageKind::SmallInt}, {"GuaranteeDays", "GuaranteeDays", StageKind::Int},
      {"TaxID", "TaxID", StageKind::Int}}},
    {"Job", "Tmp_Main_Svr_Job", {{"ID", "ID", StageKind::Int}, {"Name", "Name"}}},
    {"Color", "Tmp_Main_Svr_Color", {{"ID", "ID", StageKind::Int}, {"Name", "Name"}, {"ColorData", "ColorData"}}},
    {"Family", "Tmp_Main_Svr_Family", {{"ID", "ID", StageKind::Int}, {"Name", "Name"}}},
    {"MainAccount", "Tmp_Main_Svr_Main_Account", {{"ID", "ID", StageKind::Int}, {"Name", "Name"}}},
    {"Account", "Tmp_Main_Svr_Account",
     {{"ID", "ID", StageKind::Int}, {"Name", "Name"}, {"AccountTypeID", "AccountTypeID", StageKind::Int},
      {"Active", "Enabled", StageKind::SmallInt}}},
    {"Warehouse", "Tmp_Main_Svr_Wh",
     {{"ID", "ID", StageKind::Int}, {"Code", "Code"}, {"Name", "Name"}, {"MaxDiscount", "MaxDiscount", StageKind::Decimal}}},
    {"Wh_Item", "Tmp_Main_Svr_Wh_Item",
     {{"WhID", "WhID", StageKind::Int}, {"ItemID", "ItemID", StageKind::Int}, {"QtD", "Qty", StageKind::Decimal},
      {"Custo", "Cost", StageKind::Decimal}, {"Preco", "Price", StageKind::Decimal}}},
    {"ItemBarcode", "Tmp_Main_Svr_ItemBarCode",
     {{"ID", "ID", StageKind::Int}, {"ItemID", "ItemID", StageKind::Int}, {"BarCode", "BarCode"}}},
    {"Organisation", "Tmp_Main_Svr_Organisaction",
     {{"Name", "Name"}, {"Contribuinte", "Contribuinte"}, {"Logo", "Logo", StageKind::Bytes}}},
    {"BankAccounts", "Tmp_Main_Svr_BankAccounts",
     {{"ID", "ID", StageKind::Int}, {"BankName", "BankName"}, {"AccountNumber", "AccountNumber"}}},
    {"TaxTableEntry", "Tmp_Main_Svr_TaxTableEntry",
     {{"ID", "ID", StageKind::Int}, {"Codigo", "Codigo"}, {"Tipo", "Tipo"}, {"Descr", "Descr"}, {"Pais", "Pais"},
      {"Percentagem", "Percentagem", StageKind::Decimal}, {"Montante", "Montante", StageKind::Decimal},
      {"Expiration", "Expiration", StageKind::Date}, {"TaxTypeID", "TaxTypeID", StageKind::Int}}},
    {"Config", "_TmpImportedConfig", {{"ApplyIVA", "ApplyIVA", StageKind::SmallInt}}},
};

// How long one merge step may hold the rows it changes: tills selling those items wait for it.
constexpr qint64 StepTargetMs = 400;
constexpr int FirstStepRows = 2000;
constexpr int MinStepRows = 100;
constexpr int MaxStepRows = 50000;
// A step that only adds items holds no row a till could want (a till cannot sell an item that
// is not there yet): it may run much longer, which a first refresh of a whole catalogue needs.
constexpr qint64 NewStepTargetMs = 3000;
constexpr int MaxNewStepRows = 200000;

/// The next step's size, so that it takes about `targetMs` on this machine.
int nextStepRows(int rows, qint64 ms, qint64 targetMs, int maxRows)
{
    if (ms < targetMs / 2)
        return std::min(maxRows, rows * 2);
    if (ms > targetMs * 2)
        return std::max(MinStepRows, rows / 2);
    return rows;
}

QStringList required(const StagedTable &t)
{
    QStringList columns;
    for (const ColumnPair &c : t.columns)
        columns << c.file;
    return columns;
}

/// A failure a step may simply be tried again for: a deadlock with a till, a row a till held
/// past the step's wait.
bool transient(const DbError &e)
{
    return e.sqlState() == u"40P01" || e.sqlState() == u"55P03" || e.sqlState() == u"40001";
}

/// Runs `work` in one transaction on `conn`, trying again a few times when a till got in its way.
template <typename F> void inTransaction(PgConnection &conn, const ExchangeJob &job, F &&work)
{
    for (int attempt = 1;; ++attempt) {
        try {
            job.checkCancel();
            conn.exec(Sql("begin"));
            work();
            conn.exec(Sql("commit"));
            return;
        } catch (const DbError &e) {
            if (conn.inTransaction())
                conn.exec(Sql("rollback"));
            if (!transient(e) || attempt >= 5)
                throw;
            QThread::msleep(100 * attempt);
        }
    }
}

/// Sessions that merge the items at once, each over a range of its own: the merge is bound by
/// the processor, and a second session lets it use the server's second core. Tills still get
/// their turn: no step holds a live row longer than StepTargetMs.
constexpr int MergeSessions = 2;

/// Walks the items of one range through RefreshItemStep, one committed step at a time, each
/// sized to take about its target on this machine.
class StepWalker {
public:
    StepWalker(PgConnection &conn, ExchangeJob &job, std::atomic<qint64> &done, qint64 total,
               std::atomic_bool &stop)
        : m_conn(conn), m_job(job), m_done(done), m_total(total), m_stop(stop) {}

    /// The items above `after` (Null: from the first) up to `until` (Null: to the last).
    RefreshSummary walk(const QVariant &after, const QVariant &until)
    {
        RefreshSummary summary;
        QVariant last = after;
        int rows = FirstStepRows;    // a step that changes live rows
        int newRows = FirstStepRows; // a step that only adds
        for (;;) {
            m_job.checkCancel();
            if (m_stop.load())
                return summary;
            QElapsedTimer clock;
            clock.start();
            QVariant stepLast;
            qint64 held = 0;
            RefreshSummary step;
            try {
                inTransaction(m_conn, m_job, [&] {
                    Sql q;
                    q << "select * from RefreshItemStep(" << last << "::integer, " << rows << ", "
                      << std::max(rows, newRows) << ", " << until << "::integer)";
                    const PgResult r = m_conn.exec(q);
                    stepLast = r.isNull(0, 0) ? QVariant() : QVariant(r.text(0, 0).toInt());
                    step.added = r.text(0, 1).toLongLong();
                    step.changed = r.text(0, 2).toLongLong();
                    step.disabled = r.text(0, 3).toLongLong();
                    step.prices = r.text(0, 4).toLongLong();
                    held = r.text(0, 5).toLongLong();
                });
            } catch (const DbError &e) {
                if (transient(e) && rows > MinStepRows) { // a till kept a row: smaller steps
                    rows = std::max(MinStepRows, rows / 4);
                    newRows = std::min(newRows, rows);
                    continue;
                }
                throw;
            }
            if (stepLast.isNull())
                return summary;
            summary.added += step.added;
            summary.changed += step.changed;
            summary.disabled += step.disabled;
            summary.prices += step.prices;
            const qint64 walked = held > 0 ? rows : std::max(rows, newRows);
            m_job.advance(std::min(m_total, m_done += walked));
            last = stepLast;
            const qint64 ms = clock.elapsed();
            if (held > 0)
                rows = nextStepRows(rows, ms, StepTargetMs, MaxStepRows);
            else
                newRows = nextStepRows(std::max(rows, newRows), ms, NewStepTargetMs, MaxNewStepRows);
        }
    }

private:
    PgConnection &m_conn;
    ExchangeJob &m_job;
    std::atomic<qint64> &m_done;
    qint64 m_total;
    std::atomic_bool &m_stop;
};

/// One refresh: a session of its own, holding the shop's refresh lock.
class Refresh {
public:
    Refresh(Adapter &adapter, ExchangeJob &job)
        : m_adapter(adapter), m_job(job), m_conn(*adapter.pool(), adapter.connectionParams())
    {
        prepareSession(*m_conn);
        const PgResult locked = m_conn->exec(Sql("select pg_try_advisory_lock(hashtext('tillbook.Refresh'))"));
        if (locked.text(0, 0) != u"t")
            throw ExchangeError(QStringLiteral("Outra actualizacao esta a correr noutro posto: tente de novo quando acabar."));
        m_job.watchSession(m_conn->raw());
    }
    ~Refresh()
    {
        m_job.watchSession(nullptr);
        try {
            if (m_second && (*m_second)->inTransaction())
                (*m_second)->exec(Sql("rollback"));
            if (m_conn->inTransaction())
                m_conn->exec(Sql("rollback"));
            m_conn->exec(Sql("select pg_advisory_unlock_all()"));
        } catch (...) {
        }
    }
    Refresh(const Refresh &) = delete;
    Refresh &operator=(const Refresh &) = delete;

    PgConnection &conn() { return *m_conn; }
    /// Runs a statement, unless Cancel was asked for. @throw DbError, ExchangeCancelled
    PgResult exec(const Sql &sql)
    {
        m_job.checkCancel();
        return m_conn->exec(sql);
    }

    /// Runs `work` in one transaction, trying again a few times when a till got in its way.
    template <typename F> void transaction(F &&work) { inTransaction(*m_conn, m_job, std::forward<F>(work)); }

    static void prepareSession(PgConnection &conn)
    {
        conn.exec(Sql("set statement_timeout = '10min'"));
        // Each step's commit need not wait for the disk: a step lost in a crash is found again
        // by the next refresh (it writes whatever still differs from the staged data), and the
        // staging is redone from the file or the office anyway.
        conn.exec(Sql("set synchronous_commit = off"));
    }

    /// Stages the file's tables (all of them checked first: nothing is sent for a file that
    /// lacks one) in one transaction.
    void stageFile(const QString &path, const QString &key)
    {
        m_job.step(QStringLiteral("A abrir o ficheiro"));
        auto file = ExchangeFile::open(path, key);
        file->setCancelFlag(&m_job.cancelFlag());
        for (const StagedTable &t : Tables)
            (void)ExchangeTableReader(*file, QString::fromLatin1(t.file), required(t));
        transaction([&] {
            exec(Sql("call CreateRefreshTmpTables(0, null)"));
            for (const StagedTable &t : Tables) {
                CopyFromFile(*file, QString::fromLatin1(t.file), *m_conn, QString::fromLatin1(t.staging), t.columns, &m_job);
            }
        });
    }

    /// Stages the office's tables: the reference tables, then the items and their prices in two
    /// halves at once (reading is bound by this server's processor).
    void stageNetwork(const QString &officeServer)
    {
        m_job.step(QStringLiteral("A ler os dados do escritorio"));
        QVariant middle;
        transaction([&] {
            exec(Sql("call CreateRefreshTmpTables(0, null)"));
            Sql stage;
            stage << "call StageOfficeReferences(" << officeServer << ")";
            exec(stage);
            middle = nullable(exec(Sql("select StagingMiddle(true)")));
        });
        inHalves(middle, [&](PgConnection &conn, const QVariant &after, const QVariant &upto) {
            inTransaction(conn, m_job, [&] {
                Sql q;
                q << "call StageOfficeItems(" << after << "::integer, " << upto << "::integer)";
                conn.exec(q);
            });
        });
    }

    /// The checks, then the merge step by step.
    RefreshSummary merge()
    {
        // the items' keys and the checks that look at the whole set beside the prices' key and
        // the checks that go row by row, in two sessions
        m_job.step(QStringLiteral("A verificar os dados"));
        inBoth(
            [&] {
                exec(Sql("call RefreshStagedItems()"));
                exec(Sql("call RefreshCheckShared()"));
            },
            [&](PgConnection &c) {
                c.exec(Sql("call RefreshStagedPrices()"));
                c.exec(Sql("call RefreshCheckItems()"));
            });
        m_job.checkCancel();

        m_merging = true;
        RefreshSummary summary;
        m_job.step(QStringLiteral("A gravar: contas, armazens, impostos"));
        transaction([&] { exec(Sql("call RefreshReferences()")); });
        m_job.checkCancel();
        transaction([&] {
            const PgResult moves = exec(Sql("select * from RefreshCodeMoves()"));
            summary.added += moves.text(0, 0).toLongLong();
            summary.changed += moves.text(0, 1).toLongLong();
            summary.disabled += moves.text(0, 2).toLongLong();
        });

        // what differs, found once; the steps then write only that
        m_job.step(QStringLiteral("A comparar com os dados da loja"));
        const QVariant middle = nullable(exec(Sql("select StagingMiddle(false)")));
        inHalves(middle, [&](PgConnection &conn, const QVariant &after, const QVariant &upto) {
            m_job.checkCancel();
            Sql q;
            q << "select RefreshFindChangesIn(" << after << "::integer, " << upto << "::integer)";
            conn.exec(q);
        });
        const qint64 items = exec(Sql("select Walk from RefreshChanges()")).text(0, 0).toLongLong();
        m_job.step(QStringLiteral("A gravar os produtos e os precos"), items);
        walkItems(items, summary);

        m_job.step(QStringLiteral("A gravar os codigos de barras"));
        transaction([&] { summary.barcodes = exec(Sql("select RefreshBarcodes()")).text(0, 0).toLongLong(); });
        m_job.step(QStringLiteral("A terminar"));
        transaction([&] { exec(Sql("call RefreshFinish()")); });
        return summary;
    }

    [[nodiscard]] bool merging() const { return m_merging; }

private:
    /// The item steps, over MergeSessions ranges at once (a small merge: in this session only).
    void walkItems(qint64 items, RefreshSummary &summary)
    {
        std::atomic<qint64> done{0};
        std::atomic_bool stop{false};
        QVariant middle;
        if (items >= 20000) {
            m_job.checkCancel();
            // The middle of the changes as RefreshChanges' statistics give it: close enough to
            // share the work, where counting to the exact middle takes the merge most of a second.
            Sql q;
            q << "select coalesce((select (b::text::integer[])[array_length(b::text::integer[], 1) / 2 + 1]"
                 " from (select histogram_bounds as b from pg_stats where schemaname = 'public'"
                 " and tablename = 'tmp_refresh_change' and attname = 'itemid') s),"
                 " (select ItemID from (select distinct ItemID from Tmp_Refresh_Change) x order by ItemID offset "
              << items / MergeSessions << " limit 1))";
            const PgResult r = m_conn->exec(q);
            if (r.rows() > 0 && !r.isNull(0, 0))
                middle = r.text(0, 0).toInt();
        }
        if (middle.isNull()) {
            add(summary, StepWalker(*m_conn, m_job, done, items, stop).walk(QVariant(), QVariant()));
            return;
        }
        // the upper range on the second session, in a thread of its own
        RefreshSummary upper;
        inBoth([&] { add(summary, StepWalker(*m_conn, m_job, done, items, stop).walk(QVariant(), middle)); },
               [&](PgConnection &c) { upper = StepWalker(c, m_job, done, items, stop).walk(middle, QVariant()); },
               &stop);
        add(summary, upper);
    }

    /// The second session, opened at its first use and kept for the refresh.
    PgConnection &second()
    {
        if (!m_second) {
            m_second.emplace(*m_adapter.pool(), m_adapter.connectionParams());
            prepareSession(**m_second);
        }
        return **m_second;
    }

    /// Runs `here` in this session and `there` in the second one at once (in a thread of its
    /// own, where Cancel reaches it too). A failure of either stops the other at its next check
    /// (`stop`, when given) and is handed on once both have ended, this session's first.
    template <typename Here, typename There>
    void inBoth(Here &&here, There &&there, std::atomic_bool *stop = nullptr)
    {
        PgConnection &other = second();
        WatchedSession watched(&m_job, other.raw(), 1);
        std::exception_ptr thereFailure;
        std::thread thread([&] {
            try {
                there(other);
            } catch (...) {
                thereFailure = std::current_exception();
                if (stop)
                    *stop = true;
            }
        });
        std::exception_ptr hereFailure;
        try {
            here();
        } catch (...) {
            hereFailure = std::current_exception();
            if (stop)
                *stop = true;
        }
        thread.join();
        if (hereFailure)
            std::rethrow_exception(hereFailure);
        if (thereFailure)
            std::rethrow_exception(thereFailure);
    }

    /// Runs `work(session, after, upto)` over the items up to `middle` in this session and over
    /// those above it in the second at once; over all of them here when there is no middle.
    template <typename Work> void inHalves(const QVariant &middle, Work &&work)
    {
        if (middle.isNull())
            work(*m_conn, QVariant(), QVariant());
        else
            inBoth([&] { work(*m_conn, QVariant(), middle); },
                   [&](PgConnection &c) { work(c, middle, QVariant()); });
    }

    static QVariant nullable(const PgResult &r) { return r.isNull(0, 0) ? QVariant() : QVariant(r.text(0, 0).toInt()); }

    static void add(RefreshSummary &to, const RefreshSummary &step)
    {
        to.added += step.added;
        to.changed += step.changed;
        to.disabled += step.disabled;
        to.prices += step.prices;
    }

    Adapter &m_adapter;
    ExchangeJob &m_job;
    PooledConnection m_conn;
    std::optional<PooledConnection> m_second;
    bool m_merging = false;
};

/// Runs a refresh, turning every failure into a RefreshError that says how far it got.
template <typename F> RefreshSummary run(Adapter &adapter, ExchangeJob &job, F &&stage)
{
    std::unique_ptr<Refresh> refresh;
    try {
        refresh = std::make_unique<Refresh>(adapter, job);
        stage(*refresh);
        return refresh->merge();
    } catch (const ExchangeCancelled &) {
        throw RefreshError(QStringLiteral("Actualizacao cancelada."), refresh && refresh->merging(), true);
    } catch (const std::exception &e) {
        // a statement that Cancel stopped comes back as the server's "canceling statement"
        if (job.cancelled())
            throw RefreshError(QStringLiteral("Actualizacao cancelada."), refresh && refresh->merging(), true);
        throw RefreshError(ErrorText(e), refresh && refresh->merging(), false);
    }
}

} // namespace

QString RefreshSummary::text() const
{
    return QStringLiteral("Produtos novos: %1, alterados: %2, desactivados: %3; precos alterados: %4.")
        .arg(added)
        .arg(changed)
        .arg(disabled)
        .arg(prices);
}

QString RefreshError::outcome() const
{
    if (m_merging)
        return QStringLiteral("A gravacao parou a meio: cada produto ficou inteiro, com os dados novos ou com os "
                              "anteriores. Faca a actualizacao outra vez para a terminar.");
    return QStringLiteral("Nada foi alterado: a loja continua a vender com os dados anteriores.");
}

RefreshSummary MasterDataRefresh::FromFile(Adapter &adapter, const QString &path, const QString &key, ExchangeJob &job)
{
    return run(adapter, job, [&](Refresh &r) { r.stageFile(path, key); });
}

RefreshSummary MasterDataRefresh::FromNetwork(Adapter &adapter, const QString &officeServer, ExchangeJob &job)
{
    return run(adapter, job, [&](Refresh &r) { r.stageNetwork(officeServer); });
}
