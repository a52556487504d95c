// The expressions of a template, evaluated over a small dataset: parse errors and unknown fields
// are ReportErrors; nothing else may go wrong, whatever the expression or the format.
#include "FuzzInput.h"
#include "ReportError.h"
#include "ReportExpression.h"

#include "Decimal.h"

#include <QDate>

namespace {

// The datasets are built once, on the first call, through a function-local static. "sql" has two
// rows covering an integer, text, decimals at different scales, a date and a null note. "company"
// holds a name and a byte-array logo.
const QHash<QString, ReportDataset> &datasets()
{
    static const QHash<QString, ReportDataset> sets = [] {
        ReportDataset sql(QStringList{"ID", "Name", "Qty", "Price", "Date", "Note"});
        sql.addRow({1, QStringLiteral("AGUA MINERAL 33CL"), Decimal::fromUnits(12500, 4).toVariant(),
                    Decimal(155).toVariant(), QDate(2026, 12, 13), QVariant()});
        sql.addRow({2, QStringLiteral("CERVEJA 1L"), Decimal(3).toVariant(), Decimal::fromUnits(32050, 2).toVariant(),
                    QDate(2026, 12, 12), QStringLiteral("nota")});
        ReportDataset company(QStringList{"Name", "Logo"});
        company.addRow({QStringLiteral("TILLBOOK"), QByteArray("\x89PNG")});
        return QHash<QString, ReportDataset>{{QStringLiteral("sql"), sql}, {QStringLiteral("company"), company}};
    }();
    return sets;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    // The first NUL-terminated text is the format, and all remaining bytes are the expression, so
    // both vary independently.
    const QString format = in.text();
    const QString text = in.rest();
    // The scope evaluates against the "sql" dataset, with line and page at 1.
    ReportScope scope;
    scope.datasets = &datasets();
    scope.dataset = QStringLiteral("sql");
    scope.lastRow = 1;
    scope.line = 1;
    scope.page = 1;
    try {
        // Parsing, evaluation, formatting, truth testing and comparison run in sequence, and any
        // step may throw only ReportError.
        const ReportExpression e = ReportExpression::parse(text);
        const QVariant v = e.evaluate(scope);
        (void)FormatReportValue(v, format);
        (void)ReportTruth(v);
        (void)CompareReportValues(v, QVariant(1));
    } catch (const ReportError &) {
    }
    try {
        // The same text is also tried as a ReportText in its own try block, so a failure as an
        // expression does not skip this path.
        const ReportText t = ReportText::parse(text);
        (void)t.evaluate(scope);
        (void)t.value(scope);
    } catch (const ReportError &) {
    }
    return 0;
}
