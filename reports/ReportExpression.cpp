/*
 * Parses template expressions and texts with bracketed expressions, and evaluates them over a
 * ReportScope. An expression keeps its source text and a shared, immutable tree, so copies are
 * cheap and evaluation never changes it. A blank source gives a tree-less expression that
 * evaluates to an empty QVariant. ReportText splits a string once into literal and expression
 * parts. Each evaluation then formats the expression parts and joins all parts in order. When the
 * text is one unformatted expression, value() returns that expression's value with its own type.
 */
#include "ReportExpression.h"

#include "DbError.h"
#include "ReportError.h"
#include "ReportEvaluator.h"
#include "ReportParser.h"

// An expression is read by the lexer (ReportLexer), parsed into a tree (ReportParser) and
// evaluated over the report's data (ReportEvaluator); values are compared and written by the
// rules of ReportValues.

ReportExpression::ReportExpression() = default;
ReportExpression::~ReportExpression() = default;
ReportExpression::ReportExpression(ReportExpression &&) noexcept = default;
ReportExpression &ReportExpression::operator=(ReportExpression &&) noexcept = default;
ReportExpression::ReportExpression(const ReportExpression &) = default; // the parsed tree is shared, never changed
ReportExpression &ReportExpression::operator=(const ReportExpression &) = default;

ReportExpression ReportExpression::parse(const QString &text)
{
    ReportExpression e;
    e.m_source = text;
    // Whitespace-only text is not handed to the parser, so "[ ]" can be told apart from a syntax
    // error and isEmpty() reports it.
    if (text.trimmed().isEmpty())
        return e;
    e.m_root = ParseReportExpression(text, e.m_usesPages);
    return e;
}

QVariant ReportExpression::evaluate(const ReportScope &scope) const
{
    try {
        return m_root ? EvaluateReportNode(*m_root, scope) : QVariant();
    } catch (const OverflowError &) {
        // a sum or product past what an amount can hold stops the report with its expression named
        throw ReportError(QStringLiteral("Expression \"%1\": the value is too large.").arg(m_source));
    }
}

// ---------------------------------------------------------------------------------------------
// Texts with embedded expressions

ReportText ReportText::parse(const QString &text)
{
    ReportText t;
    QString literal;
    int i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // A doubled bracket is an escape: "a[[b" yields the literal "a[b" and no expression.
        if (i + 1 < text.size() && text[i + 1] == QLatin1Char('[')) {
            literal += c;
            i += 2;
            continue;
        }
        // Find the closing bracket outside quotes; the first ':' outside quotes and parentheses
        // starts the format.
        int depth = 0;
        QChar quote;
        int colon = -1;
        int j = i + 1;
        // Inside quotes nothing counts, so "[iif(x,']',y)]" closes only at the last bracket. A "]"
        // inside parentheses closes only once a format colon has been seen, since after the colon
        // the rest is format text.
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
                continue;
            }
            if (d == QLatin1Char('\'') || d == QLatin1Char('"'))
                quote = d;
            else if (d == QLatin1Char('('))
                ++depth;
            else if (d == QLatin1Char(')'))
                --depth;
            else if (d == QLatin1Char(':') && depth == 0 && colon < 0)
                colon = j;
            else if (d == QLatin1Char(']') && (colon >= 0 || depth == 0))
                break;
        }
        // Reaching the end of the text without a closing bracket is an error rather than literal
        // text.
        if (j >= text.size())
            throw ReportError(QStringLiteral("Text \"%1\": \"]\" missing.").arg(text));
        // Pending literal text is stored before the expression so that the parts keep their order.
        if (!literal.isEmpty()) {
            t.m_parts.push_back({literal, nullptr, {}});
            literal.clear();
        }
        // For "[Total:#,###.00]" with i = 0, colon = 6 and j = 15, the expression is mid(1, 5) =
        // "Total" and the format is mid(7, 8) = "#,###.00".
        const QString exprText = text.mid(i + 1, (colon >= 0 ? colon : j) - i - 1);
        Part part;
        part.expression = std::make_shared<ReportExpression>(ReportExpression::parse(exprText));
        // "[]", "[ ]" and "[:0.00]" all have no expression and are rejected.
        if (part.expression->isEmpty())
            throw ReportError(QStringLiteral("Text \"%1\": empty brackets.").arg(text));
        if (colon >= 0)
            part.format = text.mid(colon + 1, j - colon - 1);
        t.m_parts.push_back(std::move(part));
        // Scanning resumes after the closing bracket.
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.m_parts.push_back({literal, nullptr, {}});
    return t;
}

QString ReportText::evaluate(const ReportScope &scope) const
{
    QString out;
    for (const Part &p : m_parts)
        out += p.expression ? FormatReportValue(p.expression->evaluate(scope), p.format) : p.literal;
    return out;
}

bool ReportText::usesPageCount() const
{
    for (const Part &p : m_parts)
        if (p.expression && p.expression->usesPageCount())
            return true;
    return false;
}

bool ReportText::isSingleExpression() const
{
    // A format would turn the value into text, so only an unformatted lone expression counts.
    return m_parts.size() == 1 && m_parts[0].expression && m_parts[0].format.isEmpty();
}

QVariant ReportText::value(const ReportScope &scope) const
{
    if (isSingleExpression())
        return m_parts[0].expression->evaluate(scope);
    return evaluate(scope);
}
