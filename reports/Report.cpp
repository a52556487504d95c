#include "Report.h"

#include "Adapter.h"
#include "AppContext.h"
#include "ReportError.h"
#include "ReportLayout.h"
#include "ReportOutput.h"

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

    QHash<QString, ReportDataset> datasets;
    for (const auto &c : m_components) {
        auto *query = dynamic_cast<ReportQuery *>(c.get());
        if (!query)
            continue;
        const QString key = query->name().toLower();
        if (m_given.contains(key)) {
            datasets.insert(key, m_given.value(key));
            continue;
        }
        const Sql sql = query->statement(datasets);
        if (sql.isEmpty())
            throw ReportError(QStringLiteral("Query \"%1\" has no SQL text.").arg(query->name()));
        if (!adapter)
            throw ReportError(QStringLiteral("The report has no database connection."));
        Recordset rs = adapter->query(sql);
        datasets.insert(key, ReportDataset::fromRecordset(rs));
    }
    for (auto it = m_given.constBegin(); it != m_given.constEnd(); ++it)
        if (!datasets.contains(it.key()))
            datasets.insert(it.key(), it.value());

    ReportLayout layout(m_template, datasets);
    m_document = layout.run();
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
