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

/// One refresh: a session of its own, holding the shop's refresh lock.
class Refresh {
public:
    Refresh(Adapter &adapter, ExchangeJob &job) : m_job(job), m_conn(*adapter.pool(), adapter.connectionParams())
    {
        exec(Sql("set statement_timeout = '10min'"));
        const PgResult locked = m_conn->exec(Sql("select pg_try_advisory_lock(hashtext('tillbook.Refresh'))"));
        if (locked.text(0, 0) != u"t")
            throw ExchangeError(QStringLiteral("Outra actualizacao esta a correr noutro posto: tente de novo quando acabar."));
        m_job.watchSession(m_conn->raw());
    }
    ~Refresh()
    {
        m_job.watchSession(nullptr);
        try {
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
    template <typename F> void transaction(F &&work)
    {
        for (int attempt = 1;; ++attempt) {
            try {
                exec(Sql("begin"));
                work();
                exec(Sql("commit"));
                return;
            } catch (const DbError &e) {
                if (m_conn->inTransaction())
                    m_conn->exec(Sql("rollback"));
                if (!transient(e) || attempt >= 5)
                    throw;
                QThread::msleep(100 * attempt);
            }
        }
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

    void stageNetwork(const QString &officeServer)
    {
        m_job.step(QStringLiteral("A ler os dados do escritorio"));
        transaction([&] {
            Sql stage;
            stage << "call CreateRefreshTmpTables(1, " << officeServer << ")";
            exec(stage);
        });
    }

    /// The checks, then the merge step by step.
    RefreshSummary merge()
    {
        m_job.step(QStringLiteral("A verificar os dados"));
        exec(Sql("call RefreshCheck()"));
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
        const qint64 items = exec(Sql("select Walk from RefreshFindChanges()")).text(0, 0).toLongLong();
        m_job.step(QStringLiteral("A gravar os produtos e os precos"), items);
        QString after; // Null: from the first
        int rows = FirstStepRows;
        qint64 done = 0;
        for (;;) {
            m_job.checkCancel();
            QElapsedTimer clock;
            clock.start();
            QString last;
            RefreshSummary step;
            try {
                transaction([&] {
                    Sql q;
                    q << "select * from RefreshItemStep(";
                    if (after.isEmpty())
                        q << "null";
                    else
                        q << after.toInt();
                    q << ", " << rows << ")";
                    const PgResult r = exec(q);
                    last = r.isNull(0, 0) ? QString() : r.text(0, 0);
                    step.added = r.text(0, 1).toLongLong();
                    step.changed = r.text(0, 2).toLongLong();
                    step.disabled = r.text(0, 3).toLongLong();
                    step.prices = r.text(0, 4).toLongLong();
                });
            } catch (const DbError &e) {
                if (transient(e) && rows > MinStepRows) { // a till kept a row: smaller steps
                    rows = std::max(MinStepRows, rows / 4);
                    continue;
                }
                throw;
            }
            if (last.isEmpty())
                break;
            summary.added += step.added;
            summary.changed += step.changed;
            summary.disabled += step.disabled;
            summary.prices += step.prices;
            done = std::min(items, done + rows);
            m_job.advance(done);
            after = last;
            // the next step as long as this machine takes about StepTargetMs for it
            const qint64 ms = clock.elapsed();
            if (ms < StepTargetMs / 2)
                rows = std::min(MaxStepRows, rows * 2);
            else if (ms > StepTargetMs * 2)
                rows = std::max(MinStepRows, rows / 2);
        }

        m_job.step(QStringLiteral("A gravar os codigos de barras"));
        transaction([&] { summary.barcodes = exec(Sql("select RefreshBarcodes()")).text(0, 0).toLongLong(); });
        m_job.step(QStringLiteral("A terminar"));
        transaction([&] { exec(Sql("call RefreshFinish()")); });
        return summary;
    }

    [[nodiscard]] bool merging() const { return m_merging; }

private:
    ExchangeJob &m_job;
    PooledConnection m_conn;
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
