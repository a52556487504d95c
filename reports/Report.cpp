#include "Report.h"

#include "Adapter.h"
#include "AppContext.h"
#include "ReportError.h"
#include "ReportLayout.h"
#include "ReportOutput.h"
#include "PgConnection.h"

#include <QFile>
#include <QRegularExpression>

void ReportConnection::bind(Adapter &adapter)
{
    // Binding only names the adapter: the report never asks for a login and holds no session
    // between runs; prepare() borrows one from the adapter's pool for its queries.
    m_adapter = nullptr;
    m_connectionString = adapter.ConnectionString();
    m_adapter = &adapter;
}

void ReportQuery::setSQL(const Sql &sql)
{
    m_sql = sql;
    m_replaced = true;
}

namespace {

/// "ReadChangedPrices" (a procedure's name, as callers pass it) -> its rows.
Sql callIfName(const Sql &sql)
{
    static const QRegularExpression name(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*;?\\s*$"));
    if (!sql.values().isEmpty())
        return sql;
    const QRegularExpressionMatch m = name.match(sql.statement());
    if (!m.hasMatch())
        return sql;
    return Sql::text(QStringLiteral("select * from %1()").arg(m.captured(1)));
}

} // namespace

Sql ReportQuery::statement(const QHash<QString, ReportDataset> &earlier) const
{
    if (m_replaced)
        return callIfName(m_sql);
    // [Query.Field] in a stored text is the value of that field in the query's first row,
    // always as a bound parameter.
    static const QRegularExpression param(QStringLiteral("\\[([A-Za-z_][A-Za-z0-9_]*)\\.([A-Za-z_][A-Za-z0-9_]*)\\]"));
    Sql out;
    qsizetype at = 0;
    auto it = param.globalMatch(m_text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        out << Sql::text(m_text.mid(at, m.capturedStart() - at));
        const QString query = m.captured(1).toLower();
        const auto data = earlier.constFind(query);
        if (data == earlier.constEnd())
            throw ReportError(QStringLiteral("Query \"%1\" reads \"%2\", which has not run before it.")
                                  .arg(name(), m.captured(0)));
        const int column = data->columnIndex(m.captured(2));
        if (column < 0)
            throw ReportError(QStringLiteral("Query \"%1\" reads %2, which query \"%3\" does not yield.")
                                  .arg(name(), m.captured(0), m.captured(1)));
        out.bind(data->value(0, column));
        at = m.capturedEnd();
    }
    out << Sql::text(m_text.mid(at));
    return callIfName(out);
}

Report::Report() = default;
Report::~Report() = default;

void Report::loadFromFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw ReportError(QStringLiteral("Cannot read the report file %1: %2").arg(path, file.errorString()));
    loadFromData(file.readAll());
}

void Report::loadFromData(const QByteArray &xml)
{
    m_template = ReportTemplate::fromXml(xml);
    m_components.clear();
    m_given.clear();
    for (const ReportConnectionDef &c : m_template.connections)
        m_components.push_back(std::make_unique<ReportConnection>(c.name, c.description));
    for (const ReportQueryDef &q : m_template.queries)
        m_components.push_back(std::make_unique<ReportQuery>(q.name, q.text));
    m_document = RenderedDocument();
    m_loaded = true;
    m_prepared = false;
}

ReportComponent *Report::findComponent(const QString &name) const
{
    for (const auto &c : m_components)
        if (c->name().compare(name, Qt::CaseInsensitive) == 0)
            return c.get();
    return nullptr;
}

ReportConnection *Report::findConnection(const QString &name) const
{
    return dynamic_cast<ReportConnection *>(findComponent(name));
}

ReportQuery *Report::findQuery(const QString &name) const { return dynamic_cast<ReportQuery *>(findComponent(name)); }

void Report::setData(const QString &queryName, ReportDataset data)
{
    m_given.insert(queryName.toLower(), std::move(data));
    m_prepared = false;
}

namespace {

/// The session a report's queries run on: a connection of its own, logged in as the reports'
/// login (which may only read what reports read, db/privileges.sql), in one read-only
/// transaction with one snapshot, and closed when the report has its data, so that nothing a
/// template does outlives the report or reaches another workstation's session. Each query is sent
/// as a single statement ("select 1; update ..." is refused whole) and must come back as rows of
/// a SELECT: anything else (a SET, a COMMIT, a DO, a CALL, a COPY...) stops the report before
/// its next statement runs.
class ReportSession {
public:
    explicit ReportSession(Adapter &adapter) : m_conn(std::make_unique<PgConnection>(adapter.reportConnectionParams()))
    {
        m_conn->execSingle(Sql::text(QStringLiteral("begin transaction isolation level repeatable read, read only")));
        // Take the snapshot now: from here on the transaction can no longer be made writable.
        m_conn->execSingle(Sql::text(QStringLiteral("select 1")));
    }
    ReportSession(const ReportSession &) = delete;
    ReportSession &operator=(const ReportSession &) = delete;

    /// @throw DbError, ReportError
    ReportDataset query(const QString &name, const Sql &sql)
    {
        PgResult result = m_conn->execSingle(sql);
        const QString tag = result.commandTag();
        if (!tag.startsWith(QLatin1String("SELECT ")) || !m_conn->inTransaction())
            throw ReportError(QStringLiteral("Query \"%1\" does not only read (the server answered \"%2\"); "
                                             "the report stops.")
                                  .arg(name, tag));
        Recordset rs(result);
        return ReportDataset::fromRecordset(rs);
    }

private:
    std::unique_ptr<PgConnection> m_conn; // closing it ends the transaction and the session
};

} // namespace

void Report::setIncludeData(const QString &reportName, const QByteArray &xml)
{
    m_givenIncludes.insert(reportName.toLower(), xml);
    m_prepared = false;
}

void Report::prepare()
{
    if (!m_loaded)
        throw ReportError(QStringLiteral("No report template is loaded."));
    // Every query reads through the template's connection; a template with several reads
    // through the first.
    Adapter *adapter = nullptr;
    for (const auto &c : m_components)
        if (auto *conn = dynamic_cast<ReportConnection *>(c.get())) {
            adapter = conn->adapter();
            break;
        }
    if (!adapter)
        adapter = AppContext.Adapter.get();

    std::unique_ptr<ReportSession> session;
    auto db = [&]() -> ReportSession & {
        if (!adapter)
            throw ReportError(QStringLiteral("The report has no database connection."));
        if (!session)
            session = std::make_unique<ReportSession>(*adapter);
        return *session;
    };

    // Shared pieces (the company block) come from the table Reports like the report itself.
    ReportTemplate layout = m_template;
    QHash<QString, QByteArray> pieces = m_givenIncludes;
    for (const QString &name : layout.includedReports()) {
        if (pieces.contains(name.toLower()) || !adapter)
            continue;
        Sql lookup;
        lookup << "select Data from Reports where Name = " << name;
        const ReportDataset found = db().query(QStringLiteral("Reports"), lookup);
        if (found.rowCount() > 0)
            pieces.insert(name.toLower(), found.value(0, 0).toByteArray());
    }
    layout.resolveIncludes(pieces);

    // The template's own queries in order, an included piece's in place of the host's of the
    // same name, then the piece's new ones.
    std::vector<const ReportQuery *> queries;
    std::vector<std::unique_ptr<ReportQuery>> pieceQueries;
    for (const ReportQueryDef &def : layout.queries) {
        if (auto *mine = findQuery(def.name); mine && mine->storedText() == def.text)
            queries.push_back(mine);
        else {
            pieceQueries.push_back(std::make_unique<ReportQuery>(def.name, def.text));
            queries.push_back(pieceQueries.back().get());
        }
    }

    QHash<QString, ReportDataset> datasets;
    for (const ReportQuery *query : queries) {
        const QString key = query->name().toLower();
        if (m_given.contains(key)) {
            datasets.insert(key, m_given.value(key));
            continue;
        }
        const Sql sql = query->statement(datasets);
        if (sql.isEmpty())
            throw ReportError(QStringLiteral("Query \"%1\" has no SQL text.").arg(query->name()));
        datasets.insert(key, db().query(query->name(), sql));
    }
    session.reset();
    for (auto it = m_given.constBegin(); it != m_given.constEnd(); ++it)
        if (!datasets.contains(it.key()))
            datasets.insert(it.key(), it.value());

    ReportLayout run(layout, datasets);
    m_document = run.run();
    m_prepared = true;
}

void Report::showReport()
{
    if (!m_prepared)
        prepare();
    PreviewReportDocument(m_document);
}

bool Report::print(const QString &printerName)
{
    if (!m_prepared)
        prepare();
    return PrintReportDocument(m_document, printerName);
}

void Report::exportPdf(const QString &path)
{
    if (!m_prepared)
        prepare();
    if (!WriteReportPdf(m_document, path))
        throw ReportError(QStringLiteral("Cannot write the PDF file %1.").arg(path));
}
