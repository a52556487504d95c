#pragma once

#include "RenderedDocument.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"
#include "Sql.h"

#include <QHash>
#include <QString>
#include <memory>
#include <vector>

class Adapter;

/// A named part of a loaded template that the program reaches by name ("DB", "SQL").
class ReportComponent {
public:
    explicit ReportComponent(QString name) : m_name(std::move(name)) {}
    virtual ~ReportComponent() = default;
    ReportComponent(const ReportComponent &) = delete;
    ReportComponent &operator=(const ReportComponent &) = delete;
    [[nodiscard]] const QString &name() const { return m_name; }

private:
    QString m_name;
};

/// The template's database connection. A template holds no address and no login: bound, its
/// queries read through the given adapter's sessions; unbound, through the program's adapter
/// (AppContext.Adapter), the only database a template can mean.
class ReportConnection final : public ReportComponent {
public:
    ReportConnection(QString name, QString description)
        : ReportComponent(std::move(name)), m_description(std::move(description)) {}

    /// Points the template's queries at the adapter's database, without a login prompt.
    void bind(Adapter &adapter);
    [[nodiscard]] bool isBound() const { return m_adapter != nullptr; }
    [[nodiscard]] Adapter *adapter() const { return m_adapter; }
    [[nodiscard]] const QString &description() const { return m_description; }
    /// Where the bound adapter connected last (no password), for display.
    [[nodiscard]] const QString &connectionString() const { return m_connectionString; }

private:
    QString m_description;
    QString m_connectionString;
    Adapter *m_adapter = nullptr;
};

/// A query of the template. Its stored text may read values of an earlier query's first row
/// as bound parameters (`[SQL.ID]`); a caller's statement replaces the text as a whole.
class ReportQuery final : public ReportComponent {
public:
    ReportQuery(QString name, QString text) : ReportComponent(std::move(name)), m_text(std::move(text)) {}

    /// Replaces the query with the caller's statement (values bound as the caller bound them).
    void setSQL(const Sql &sql);
    [[nodiscard]] bool isReplaced() const { return m_replaced; }
    [[nodiscard]] const QString &storedText() const { return m_text; }

    /// The statement to run. A text that is a single name runs that server function
    /// ("ReadChangedPrices" -> select * from ReadChangedPrices()).
    /// @throw ReportError when a parameter names a query that has not run.
    [[nodiscard]] Sql statement(const QHash<QString, ReportDataset> &earlier) const;

private:
    QString m_text;
    Sql m_sql;
    bool m_replaced = false;
};

/// The report engine's report object: a template loaded from a file, its components reachable
/// by name, built into pages from the database and then previewed, printed or written as PDF.
class Report {
public:
    Report();
    ~Report();
    Report(const Report &) = delete;
    Report &operator=(const Report &) = delete;

    /// @throw ReportError when the file cannot be read or is not a template.
    void loadFromFile(const QString &path);
    /// @throw ReportError when the bytes are not a template.
    void loadFromData(const QByteArray &xml);

    /// The component of that name (case-insensitive), or nullptr.
    [[nodiscard]] ReportComponent *findComponent(const QString &name) const;
    [[nodiscard]] ReportConnection *findConnection(const QString &name) const;
    [[nodiscard]] ReportQuery *findQuery(const QString &name) const;

    /// Gives a query its rows without the database (tools and tests); prepare() then skips it.
    void setData(const QString &queryName, ReportDataset data);
    /// Gives an included piece without the database (tools and tests); prepare() otherwise
    /// reads it from the table Reports.
    void setIncludeData(const QString &reportName, const QByteArray &xml);

    /// Puts the included pieces in place, runs the queries in template order in one read-only
    /// transaction, and lays the pages out.
    /// @throw ReportError, DbError
    void prepare();
    [[nodiscard]] bool isPrepared() const { return m_prepared; }
    /// The laid-out pages (empty before prepare()).
    [[nodiscard]] const RenderedDocument &document() const { return m_document; }
    [[nodiscard]] const ReportTemplate &layout() const { return m_template; }

    /// Builds when needed, then shows the preview window; returns when it is closed.
    /// @throw ReportError, DbError
    void showReport();
    /// Builds when needed and prints on the named printer. False when printing fails.
    /// @throw ReportError, DbError
    bool print(const QString &printerName);
    /// Builds when needed and writes a PDF file. @throw ReportError, DbError
    void exportPdf(const QString &path);

private:
    ReportTemplate m_template;
    std::vector<std::unique_ptr<ReportComponent>> m_components;
    QHash<QString, ReportDataset> m_given;
    QHash<QString, QByteArray> m_givenIncludes;
    RenderedDocument m_document;
    bool m_loaded = false;
    bool m_prepared = false;
};
