/*
 * Evaluates a parsed report expression tree against a scope made of the datasets, the current
 * dataset and row, and the page and line numbers. evaluateNode dispatches on node kind: fields go
 * to fieldValue, calls to callFunction (which passes aggregates to aggregate()), and comparisons
 * to compareValues. Aggregates re-enter evaluateNode once per row with a copied scope whose row
 * and line change, so the same expression reads each row in turn. Unknown names, datasets,
 * functions or wrong argument counts throw ReportError.
 */
#include "ReportEvaluator.h"

#include "DbError.h"
#include "Decimal.h"
#include "ReportError.h"
#include "ReportValues.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <functional>

using namespace ReportValues;

namespace {

using Node = ReportExpression::Node;

// This is declared ahead because fieldValue's callers, aggregate and callFunction, recurse back
// into it.
QVariant evaluateNode(const Node &n, const ReportScope &scope);


QVariant fieldValue(const Node &n, const ReportScope &scope)
{
    // Without datasets nothing resolves, so even page, pages and line throw here.
    if (!scope.datasets)
        throw ReportError(QStringLiteral("Unknown field \"%1\".").arg(n.name));
    if (!n.dataset.isEmpty()) {
        const auto it = scope.datasets->constFind(n.dataset);
        if (it == scope.datasets->constEnd())
            throw ReportError(QStringLiteral("Unknown dataset \"%1\" in \"%1.%2\".").arg(n.dataset, n.name));
        const int col = it->columnIndex(n.name);
        if (col < 0)
            throw ReportError(QStringLiteral("Unknown field \"%1.%2\".").arg(n.dataset, n.name));
        // A qualified field reads the scope's row only when it names the scope's own dataset. Any
        // other dataset is read at its row 0.
        return it->value(n.dataset == scope.dataset ? scope.row : 0, col);
    }
    // Unqualified names try the current dataset's columns first, so a column named page hides the
    // page number.
    const auto it = scope.datasets->constFind(scope.dataset);
    if (it != scope.datasets->constEnd()) {
        const int col = it->columnIndex(n.name);
        if (col >= 0)
            return it->value(scope.row, col);
    }
    const QString lower = n.name.toLower();
    if (lower == QLatin1String("page"))
        return scope.page;
    if (lower == QLatin1String("pages"))
        return QString(PageCountMarker);
    if (lower == QLatin1String("line"))
        return scope.line;
    throw ReportError(QStringLiteral("Unknown field \"%1\".").arg(n.name));
}

int compareValues(const QVariant &a, const QVariant &b)
{
    // Null and invalid values sort before every other value and equal each other: null against 5
    // gives -1, and null against null gives 0.
    const bool nullA = !a.isValid() || a.isNull(), nullB = !b.isValid() || b.isNull();
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    if (isDateType(a) && isDateType(b)) {
        // A QDate is widened to the start of its day, so it equals a date-time at midnight of that
        // day.
        const QDateTime x = a.typeId() == QMetaType::QDate ? a.toDate().startOfDay() : a.toDateTime();
        const QDateTime y = b.typeId() == QMetaType::QDate ? b.toDate().startOfDay() : b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    bool okA = false, okB = false;
    const Decimal x = toNumber(a, &okA), y = toNumber(b, &okB);
    // Values compare as numbers when both convert and either one is numeric, or both are non-empty
    // texts. So "10" and "9" compare numerically, whereas as text "10" would sort first.
    if (okA && okB && (isNumberType(a) || isNumberType(b) || (!plainText(a).isEmpty() && !plainText(b).isEmpty())))
        return x < y ? -1 : (y < x ? 1 : 0);
    // Otherwise the texts are compared by QString::compare, which is case-sensitive and may return
    // any negative or positive int, not only -1 and 1.
    return plainText(a).compare(plainText(b));
}

QVariant aggregate(const Node &n, const ReportScope &scope)
{
    const QString &f = n.name;
    // count is exempt from the one-value check and may take no argument at all.
    if (f != QLatin1String("count") && n.args.size() != 1)
        throw ReportError(QStringLiteral("%1() takes one value.").arg(f));
    ReportScope rowScope = scope;
    // aggregateDataset, when set, redirects the walk to another dataset. It is cleared so that
    // nested aggregates stay on the rows being walked.
    if (!scope.aggregateDataset.isEmpty())
        rowScope.dataset = scope.aggregateDataset;
    rowScope.aggregateDataset.clear();
    // carried(): the rows before the scope's (carried forward from earlier pages or groups);
    // running(): every row from the first up to the scope's last. Both are sums.
    const bool carried = f == QLatin1String("carried");
    const bool running = f == QLatin1String("running");
    // With firstRow 5 and lastRow 9, sum walks rows 5 to 9, running walks 0 to 9, and carried
    // walks 0 to 4. When firstRow is 0, carried's range 0 to -1 runs no rows.
    const int first = carried || running ? 0 : scope.firstRow;
    const int last = carried ? scope.firstRow - 1 : scope.lastRow;
    Decimal total;
    int count = 0;
    QVariant best;
    for (int row = first; row <= last; ++row) {
        rowScope.row = row;
        // line counts from 1 within the walked range, so inside running() it equals row + 1.
        rowScope.line = row - first + 1;
        if (f == QLatin1String("count")) {
            // With no argument every row counts; with an argument, only rows where it is not Null.
            if (n.args.empty() || !evaluateNode(*n.args[0], rowScope).isNull())
                ++count;
            continue;
        }
        const QVariant v = evaluateNode(*n.args[0], rowScope);
        if (!v.isValid() || v.isNull())
            continue;
        ++count;
        // carried and running add up values the same way sum does. For min and max, a value
        // replaces best only when strictly lower or higher, so ties keep the earlier row, and
        // Nulls never reach here.
        if (f == QLatin1String("sum") || f == QLatin1String("avg") || carried || running)
            total += toNumber(v);
        else if (!best.isValid() || (f == QLatin1String("min") ? compareValues(v, best) < 0 : compareValues(v, best) > 0))
            best = v;
    }
    if (f == QLatin1String("count"))
        return count;
    if (f == QLatin1String("sum") || carried || running)
        return numberValue(total);
    // avg divides by the count of non-null values. When there are none it returns Null rather than
    // dividing by zero.
    if (f == QLatin1String("avg"))
        return count ? numberValue(total.divided(count, QuotientScale)) : QVariant();
    return best;
}

QVariant callFunction(const Node &n, const ReportScope &scope)
{
    const QString &f = n.name;
    static const QStringList aggregates = {QStringLiteral("sum"), QStringLiteral("count"), QStringLiteral("avg"),
                                           QStringLiteral("min"), QStringLiteral("max"),
                                           QStringLiteral("carried"), QStringLiteral("running")};
    if (aggregates.contains(f))
        return aggregate(n, scope);
    // Arguments are evaluated only when arg(i) is called, so iif evaluates just the branch it
    // picks and coalesce stops at the first non-null value.
    auto arg = [&](size_t i) { return i < n.args.size() ? evaluateNode(*n.args[i], scope) : QVariant(); };
    auto needArgs = [&](size_t lo, size_t hi) {
        if (n.args.size() < lo || n.args.size() > hi)
            throw ReportError(QStringLiteral("Wrong number of values for %1().").arg(f));
    };
    if (f == QLatin1String("iif")) {
        needArgs(3, 3);
        return ReportTruth(arg(0)) ? arg(1) : arg(2);
    }
    if (f == QLatin1String("isnull") || f == QLatin1String("coalesce")) {
        // isnull is handled exactly like coalesce: it takes 1 to 99 values and gives Null when all
        // of them are null.
        needArgs(1, 99);
        for (size_t i = 0; i < n.args.size(); ++i) {
            const QVariant v = arg(i);
            if (v.isValid() && !v.isNull())
                return v;
        }
        return {};
    }
    if (f == QLatin1String("empty")) {
        needArgs(1, 1);
        const QVariant v = arg(0);
        if (!v.isValid() || v.isNull())
            return true;
        // A byte array is empty only when it has no bytes. Any other value is empty when its text
        // is blank after trimming, so "  " counts as empty.
        if (v.typeId() == QMetaType::QByteArray)
            return v.toByteArray().isEmpty();
        return plainText(v).trimmed().isEmpty();
    }
    if (f == QLatin1String("upper")) {
        needArgs(1, 1);
        return plainText(arg(0)).toUpper();
    }
    if (f == QLatin1String("lower")) {
        needArgs(1, 1);
        return plainText(arg(0)).toLower();
    }
    if (f == QLatin1String("trim")) {
        needArgs(1, 1);
        return plainText(arg(0)).trimmed();
    }
    if (f == QLatin1String("left") || f == QLatin1String("right")) {
        needArgs(2, 2);
        const QString s = plainText(arg(0));
        // The count is truncated toward zero and negatives become 0. QString::left and right
        // return the whole string when the count exceeds its length.
        const int count = qMax(0, int(toNumber(arg(1)).toDouble()));
        return f == QLatin1String("left") ? s.left(count) : s.right(count);
    }
    if (f == QLatin1String("len")) {
        needArgs(1, 1);
        return int(plainText(arg(0)).size());
    }
    if (f == QLatin1String("round")) {
        needArgs(1, 2);
        const int places = n.args.size() > 1 ? int(toNumber(arg(1)).toDouble()) : 0;
        // Places are clamped to 0..Decimal::MaxScale, so round(x, -1) rounds to a whole number.
        return numberValue(toNumber(arg(0)).rounded(std::clamp(places, 0, int(Decimal::MaxScale))));
    }
    if (f == QLatin1String("abs")) {
        needArgs(1, 1);
        const Decimal v = toNumber(arg(0));
        return numberValue(v.isNegative() ? -v : v);
    }
    if (f == QLatin1String("format")) {
        needArgs(2, 2);
        return FormatReportValue(arg(0), plainText(arg(1)));
    }
    if (f == QLatin1String("today")) {
        needArgs(0, 0);
        return QDate::currentDate();
    }
    if (f == QLatin1String("now")) {
        needArgs(0, 0);
        return QDateTime::currentDateTime();
    }
    throw ReportError(QStringLiteral("Unknown function %1().").arg(f));
}

QVariant evaluateNode(const Node &n, const ReportScope &scope)
{
    switch (n.kind) {
    case Node::Kind::Literal:
        return n.literal;
    case Node::Kind::Field:
        return fieldValue(n, scope);
    case Node::Kind::Call:
        return callFunction(n, scope);
    case Node::Kind::Unary: {
        const QVariant v = evaluateNode(*n.args[0], scope);
        // not returns the negated ReportTruth of its operand. Any other unary operator on Null
        // gives Null, and a unary + still converts its operand with toNumber.
        if (n.name == QLatin1String("not"))
            return !ReportTruth(v);
        if (v.isNull())
            return {};
        return numberValue(n.name == QLatin1String("-") ? -toNumber(v) : toNumber(v));
    }
    case Node::Kind::Binary:
        break;
    }
    const QString &op = n.name;
    // The C++ && and || short-circuit, so the right operand is evaluated only when the left one
    // does not decide the result.
    if (op == QLatin1String("and"))
        return ReportTruth(evaluateNode(*n.args[0], scope)) && ReportTruth(evaluateNode(*n.args[1], scope));
    if (op == QLatin1String("or"))
        return ReportTruth(evaluateNode(*n.args[0], scope)) || ReportTruth(evaluateNode(*n.args[1], scope));
    const QVariant a = evaluateNode(*n.args[0], scope);
    const QVariant b = evaluateNode(*n.args[1], scope);
    // & always joins the plain texts of both sides, even when both are numbers.
    if (op == QLatin1String("&"))
        return plainText(a) + plainText(b);
    if (op == QLatin1String("=") || op == QLatin1String("<>") || op == QLatin1String("<") || op == QLatin1String(">")
        || op == QLatin1String("<=") || op == QLatin1String(">=")) {
        const int c = compareValues(a, b);
        if (op == QLatin1String("="))
            return c == 0;
        if (op == QLatin1String("<>"))
            return c != 0;
        if (op == QLatin1String("<"))
            return c < 0;
        if (op == QLatin1String(">"))
            return c > 0;
        if (op == QLatin1String("<="))
            return c <= 0;
        return c >= 0;
    }
    // Anything reaching this point is arithmetic. Only + falls back to joining texts, and any
    // operator other than +, - and * is handled as division.
    bool okA = false, okB = false;
    const Decimal x = toNumber(a, &okA), y = toNumber(b, &okB);
    if (op == QLatin1String("+") && (!okA || !okB))
        return plainText(a) + plainText(b); // texts join
    if (op == QLatin1String("+"))
        return numberValue(x + y);
    if (op == QLatin1String("-"))
        return numberValue(x - y);
    if (op == QLatin1String("*"))
        return numberValue(x * y);
    if (y.isZero())
        return {}; // a division by zero prints nothing rather than stopping the document
    // The quotient is computed to QuotientScale decimal places.
    return numberValue(x.divided(y, QuotientScale));
}


} // namespace

// These make evaluateNode and compareValues callable outside this file with unchanged behaviour.
QVariant EvaluateReportNode(const ReportExpression::Node &n, const ReportScope &scope) { return evaluateNode(n, scope); }

int CompareReportValues(const QVariant &a, const QVariant &b) { return compareValues(a, b); }
