#pragma once

#include "ReportDataset.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

/// Where an expression is evaluated: the report's datasets and the report's position in them.
struct ReportScope {
    const QHash<QString, ReportDataset> *datasets = nullptr; ///< keyed by lower-case name
    QString dataset;  ///< lower-case name of the dataset the band runs over
    int row = 0;      ///< current row of that dataset
    int firstRow = 0; ///< rows that aggregates (sum, count...) run over
    int lastRow = -1;
    /// Dataset the aggregates run over when it is not `dataset` (page bands: fields read the
    /// report's main query, sums the rows printed on the page); "" = `dataset`.
    QString aggregateDataset;
    int line = 0;     ///< 1-based number of the row in its data section
    int page = 0;     ///< page being filled
};

/// An expression of a template, parsed once: field names (`Qty`, `Company.Logo`), numbers,
/// 'texts', + - * / & (join), comparisons, and/or/not, and functions (sum, count, avg, min, max,
/// carried, running, iif, isnull, empty, upper, lower, trim, left, right, len, round, abs, format,
/// today, now). carried(x) sums x over the rows before the scope's rows ("transportado"),
/// running(x) over every row up to the scope's last ("a transportar").
class ReportExpression {
public:
    struct Node;

    ReportExpression();
    ~ReportExpression();
    ReportExpression(ReportExpression &&) noexcept;
    ReportExpression &operator=(ReportExpression &&) noexcept;
    ReportExpression(const ReportExpression &);
    ReportExpression &operator=(const ReportExpression &);

    /// @throw ReportError on a syntax error.
    static ReportExpression parse(const QString &text);

    /// @throw ReportError for a field the data does not hold or an unknown function.
    [[nodiscard]] QVariant evaluate(const ReportScope &scope) const;
    [[nodiscard]] bool isEmpty() const { return !m_root; }
    [[nodiscard]] const QString &source() const { return m_source; }
    /// True when the expression reads the page count, known only once every page is laid out.
    [[nodiscard]] bool usesPageCount() const { return m_usesPages; }

private:
    std::shared_ptr<const Node> m_root;
    QString m_source;
    bool m_usesPages = false;
};

/// A text of a template with embedded expressions: "Factura n.º [ID]", "[Total:#,###.00] Kz".
/// `[[` stands for a literal "[".
class ReportText {
public:
    /// @throw ReportError on a syntax error inside brackets.
    static ReportText parse(const QString &text);

    /// @throw ReportError as ReportExpression::evaluate.
    [[nodiscard]] QString evaluate(const ReportScope &scope) const;
    [[nodiscard]] bool usesPageCount() const;
    /// True when the text is a single expression without format (the value keeps its type).
    [[nodiscard]] bool isSingleExpression() const;
    /// The value of the single expression (or the text when it is not one).
    [[nodiscard]] QVariant value(const ReportScope &scope) const;

private:
    struct Part {
        QString literal;
        std::shared_ptr<ReportExpression> expression;
        QString format;
    };
    std::vector<Part> m_parts;
};

/// Marker the page count stands as until the last page is known.
inline constexpr QChar PageCountMarker = QChar(0xE000);

/// A value written with a format: numeric patterns ("#,###.00", "#,##0", "0.0#", with text
/// before and after such as "#,##0.00 Kz") or date/time patterns ("dd/MM/yyyy HH:mm").
/// Without a format: dates as dd/MM/yyyy, numbers without grouping, Null as "".
[[nodiscard]] QString FormatReportValue(const QVariant &value, const QString &format = {});
/// Orders two values: numbers by value, dates by time, texts alphabetically; Null first.
[[nodiscard]] int CompareReportValues(const QVariant &a, const QVariant &b);
/// Truth of a value: numbers other than 0, non-empty texts other than "0"/"false", true.
[[nodiscard]] bool ReportTruth(const QVariant &value);
