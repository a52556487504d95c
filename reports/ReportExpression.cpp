#include "ReportExpression.h"

#include "DbError.h"
#include "Decimal.h"
#include "ReportError.h"

#include <QDate>
#include <QDateTime>
#include <cmath>
#include <functional>

// ---------------------------------------------------------------------------------------------
// Values

namespace {

/// Places a quotient keeps before it is printed; every format rounds it further.
constexpr int QuotientScale = 10;

bool isNumberType(const QVariant &v)
{
    if (v.metaType() == QMetaType::fromType<Decimal>())
        return true;
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

bool isDateType(const QVariant &v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime || v.typeId() == QMetaType::QTime;
}

/// A value read as an exact number (amounts stay exact through sums and products); `ok` false
/// when it is a text that is not a number.
Decimal toNumber(const QVariant &v, bool *ok = nullptr)
{
    if (ok)
        *ok = true;
    if (v.isNull() || !v.isValid())
        return {};
    try {
        if (isNumberType(v))
            return Decimal::fromVariant(v);
        if (v.typeId() == QMetaType::QString) {
            const std::optional<Decimal> d = Decimal::parse(v.toString());
            if (ok)
                *ok = d.has_value() || v.toString().trimmed().isEmpty();
            return d.value_or(Decimal());
        }
    } catch (const OverflowError &) {
        // a float beyond any amount: no number
    }
    if (ok)
        *ok = false;
    return {};
}

QVariant numberValue(const Decimal &d) { return d.toVariant(); }

QString numberText(const Decimal &d) { return d.toString(); }

QString plainText(const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return {};
    switch (v.typeId()) {
    case QMetaType::QDate:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return dt.time() == QTime(0, 0) ? dt.date().toString(QStringLiteral("dd/MM/yyyy"))
                                        : dt.toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    }
    case QMetaType::QTime:
        return v.toTime().toString(QStringLiteral("HH:mm"));
    case QMetaType::Bool:
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QByteArray:
        return {};
    default:
        break;
    }
    if (isNumberType(v))
        return numberText(toNumber(v));
    return v.toString();
}

/// "#,##0.00 Kz" -> prefix "", integer pattern "#,##0", fraction pattern "00", suffix " Kz".
bool splitNumberPattern(const QString &format, QString &prefix, QString &intPart, QString &fracPart, QString &suffix)
{
    int start = -1;
    for (int i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == QLatin1Char('#') || c == QLatin1Char('0')) {
            start = i;
            break;
        }
        if (c == QLatin1Char('.') && i + 1 < format.size()
            && (format[i + 1] == QLatin1Char('#') || format[i + 1] == QLatin1Char('0'))) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return false;
    int end = start;
    bool seenPoint = false;
    while (end < format.size()) {
        const QChar c = format[end];
        if (c == QLatin1Char('#') || c == QLatin1Char('0') || (c == QLatin1Char(',') && !seenPoint)) {
            ++end;
        } else if (c == QLatin1Char('.') && !seenPoint) {
            seenPoint = true;
            ++end;
        } else {
            break;
        }
    }
    prefix = format.left(start);
    suffix = format.mid(end);
    const QString core = format.mid(start, end - start);
    const int point = int(core.indexOf(QLatin1Char('.')));
    intPart = point < 0 ? core : core.left(point);
    fracPart = point < 0 ? QString() : core.mid(point + 1);
    return true;
}

QString formatNumber(const Decimal &value, const QString &format)
{
    QString prefix, intPart, fracPart, suffix;
    if (!splitNumberPattern(format, prefix, intPart, fracPart, suffix))
        return numberText(value);
    const int maxDecimals = int(std::min<qsizetype>(fracPart.size(), Decimal::MaxScale));
    const int minDecimals = int(fracPart.count(QLatin1Char('0')));
    const int minIntDigits = int(intPart.count(QLatin1Char('0')));
    const bool grouping = intPart.contains(QLatin1Char(','));

    // Rounded once, half away from zero, as the server rounds the stored amounts.
    QString fixed = value.toFixed(maxDecimals);
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    if (negative)
        fixed.remove(0, 1);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    QString whole = point < 0 ? fixed : fixed.left(point);
    const QString fraction = point < 0 ? QString() : fixed.mid(point + 1);
    if (whole == QLatin1String("0"))
        whole.clear();

    QString digits = whole;
    while (digits.size() < minIntDigits)
        digits.prepend(QLatin1Char('0'));
    if (grouping)
        for (qsizetype pos = digits.size() - 3; pos > 0; pos -= 3)
            digits.insert(pos, QLatin1Char(','));

    QString decimals = fraction;
    while (decimals.size() > minDecimals && decimals.endsWith(QLatin1Char('0')))
        decimals.chop(1);

    QString out = digits;
    if (!decimals.isEmpty())
        out += QLatin1Char('.') + decimals;
    if (out.isEmpty())
        out = QStringLiteral("0");
    return prefix + (negative ? QStringLiteral("-") : QString()) + out + suffix;
}

} // namespace

QString FormatReportValue(const QVariant &value, const QString &format)
{
    if (format.isEmpty())
        return plainText(value);
    if (!value.isValid() || value.isNull())
        return {};
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(format);
    case QMetaType::QDateTime:
        return value.toDateTime().toString(format);
    case QMetaType::QTime:
        return value.toTime().toString(format);
    default:
        break;
    }
    bool ok = false;
    const Decimal d = toNumber(value, &ok);
    if (ok && (isNumberType(value) || !value.toString().trimmed().isEmpty()))
        return formatNumber(d, format);
    return plainText(value);
}

bool ReportTruth(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumberType(value))
        return !toNumber(value).isZero();
    if (isDateType(value))
        return true;
    const QString s = value.toString().trimmed();
    return !s.isEmpty() && s != QLatin1String("0") && s.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
}

// ---------------------------------------------------------------------------------------------
// Syntax tree

struct ReportExpression::Node {
    enum class Kind { Literal, Field, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    QVariant literal;
    QString dataset; ///< Field: lower-case dataset name, empty for the band's own dataset
    QString name;    ///< Field: column; Unary/Binary: operator; Call: lower-case function name
    std::vector<std::shared_ptr<const Node>> args;
};

namespace {

using Node = ReportExpression::Node;
using NodePtr = std::shared_ptr<const Node>;

struct Token {
    enum class Kind { End, Number, String, Name, Op } kind = Kind::End;
    QString text;
    Decimal number;
    int pos = 0;
};

class Lexer {
public:
    explicit Lexer(const QString &text) : m_text(text) {}

    Token next()
    {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
        Token t;
        t.pos = m_pos;
        if (m_pos >= m_text.size())
            return t;
        const QChar c = m_text[m_pos];
        if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
            int end = m_pos;
            while (end < m_text.size() && (m_text[end].isDigit() || m_text[end] == QLatin1Char('.')))
                ++end;
            t.kind = Token::Kind::Number;
            t.text = m_text.mid(m_pos, end - m_pos);
            const std::optional<Decimal> number = Decimal::parse(t.text);
            if (!number)
                fail(QStringLiteral("bad number \"%1\"").arg(t.text));
            t.number = *number;
            m_pos = end;
            return t;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            QString s;
            int i = m_pos + 1;
            for (;;) {
                if (i >= m_text.size())
                    fail(QStringLiteral("unterminated text"));
                if (m_text[i] == c) {
                    if (i + 1 < m_text.size() && m_text[i + 1] == c) { // doubled quote
                        s += c;
                        i += 2;
                        continue;
                    }
                    break;
                }
                s += m_text[i++];
            }
            t.kind = Token::Kind::String;
            t.text = s;
            m_pos = i + 1;
            return t;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int end = m_pos;
            while (end < m_text.size()
                   && (m_text[end].isLetterOrNumber() || m_text[end] == QLatin1Char('_') || m_text[end] == QLatin1Char('.')))
                ++end;
            t.kind = Token::Kind::Name;
            t.text = m_text.mid(m_pos, end - m_pos);
            m_pos = end;
            return t;
        }
        static const QStringList twoChar = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                            QStringLiteral("!=")};
        const QString two = m_text.mid(m_pos, 2);
        if (twoChar.contains(two)) {
            t.kind = Token::Kind::Op;
            t.text = two == QLatin1String("!=") ? QStringLiteral("<>") : two;
            m_pos += 2;
            return t;
        }
        if (QStringLiteral("+-*/&=<>(),").contains(c)) {
            t.kind = Token::Kind::Op;
            t.text = c;
            ++m_pos;
            return t;
        }
        fail(QStringLiteral("unexpected \"%1\"").arg(c));
    }

    [[noreturn]] void fail(const QString &what) const
    {
        throw ReportError(QStringLiteral("Expression \"%1\": %2.").arg(m_text, what));
    }

private:
    const QString &m_text;
    int m_pos = 0;
};

class Parser {
public:
    explicit Parser(const QString &text) : m_lexer(text) { advance(); }

    NodePtr parseAll()
    {
        NodePtr n = parseOr();
        if (m_tok.kind != Token::Kind::End)
            m_lexer.fail(QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
        return n;
    }

    bool usesPages = false;

private:
    // A template's expressions are a few dozen tokens; these bounds keep a hostile one (a
    // thousand nested brackets, an endless chain of sums) from exhausting the stack when it is
    // parsed, evaluated or freed, all of which recurse over its tree.
    static constexpr int MaxTokens = 500;
    static constexpr int MaxNesting = 64;

    void advance()
    {
        if (++m_tokens > MaxTokens)
            m_lexer.fail(QStringLiteral("too long"));
        m_tok = m_lexer.next();
    }
    /// Counts one level of brackets, call arguments or signs while it lives.
    class Nesting {
    public:
        explicit Nesting(Parser &p) : m_p(p)
        {
            if (++m_p.m_nesting > MaxNesting)
                m_p.m_lexer.fail(QStringLiteral("nested too deeply"));
        }
        ~Nesting() { --m_p.m_nesting; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &m_p;
    };
    bool isOp(const char *op) const { return m_tok.kind == Token::Kind::Op && m_tok.text == QLatin1String(op); }
    bool isWord(const char *word) const
    {
        return m_tok.kind == Token::Kind::Name && m_tok.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    void expect(const char *op)
    {
        if (!isOp(op))
            m_lexer.fail(QStringLiteral("\"%1\" expected").arg(QLatin1String(op)));
        advance();
    }

    static NodePtr binary(const QString &op, NodePtr l, NodePtr r)
    {
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Binary;
        n->name = op;
        n->args = {std::move(l), std::move(r)};
        return n;
    }

    NodePtr parseOr()
    {
        const Nesting level(*this);
        NodePtr l = parseAnd();
        while (isWord("or")) {
            advance();
            l = binary(QStringLiteral("or"), l, parseAnd());
        }
        return l;
    }
    NodePtr parseAnd()
    {
        NodePtr l = parseNot();
        while (isWord("and")) {
            advance();
            l = binary(QStringLiteral("and"), l, parseNot());
        }
        return l;
    }
    NodePtr parseNot()
    {
        if (isWord("not")) {
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->name = QStringLiteral("not");
            n->args = {parseNot()};
            return n;
        }
        return parseComparison();
    }
    NodePtr parseComparison()
    {
        NodePtr l = parseConcat();
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = m_tok.text;
            advance();
            l = binary(op, l, parseConcat());
        }
        return l;
    }
    NodePtr parseConcat()
    {
        NodePtr l = parseAdditive();
        while (isOp("&")) {
            advance();
            l = binary(QStringLiteral("&"), l, parseAdditive());
        }
        return l;
    }
    NodePtr parseAdditive()
    {
        NodePtr l = parseTerm();
        while (isOp("+") || isOp("-")) {
            const QString op = m_tok.text;
            advance();
            l = binary(op, l, parseTerm());
        }
        return l;
    }
    NodePtr parseTerm()
    {
        NodePtr l = parseUnary();
        while (isOp("*") || isOp("/")) {
            const QString op = m_tok.text;
            advance();
            l = binary(op, l, parseUnary());
        }
        return l;
    }
    NodePtr parseUnary()
    {
        const Nesting level(*this);
        if (isOp("-") || isOp("+")) {
            const QString op = m_tok.text;
            advance();
            auto n = std::make_shared<Node>();
            n->kind = Node::Kind::Unary;
            n->name = op;
            n->args = {parseUnary()};
            return n;
        }
        return parsePrimary();
    }
    NodePtr parsePrimary()
    {
        auto n = std::make_shared<Node>();
        switch (m_tok.kind) {
        case Token::Kind::Number:
            n->literal = numberValue(m_tok.number);
            advance();
            return n;
        case Token::Kind::String:
            n->literal = m_tok.text;
            advance();
            return n;
        case Token::Kind::Op:
            if (isOp("(")) {
                advance();
                NodePtr inner = parseOr();
                expect(")");
                return inner;
            }
            m_lexer.fail(QStringLiteral("unexpected \"%1\"").arg(m_tok.text));
        case Token::Kind::End:
            m_lexer.fail(QStringLiteral("value expected"));
        case Token::Kind::Name:
            break;
        }
        const QString name = m_tok.text;
        advance();
        if (isOp("(")) {
            advance();
            n->kind = Node::Kind::Call;
            n->name = name.toLower();
            if (!isOp(")")) {
                n->args.push_back(parseOr());
                while (isOp(",")) {
                    advance();
                    n->args.push_back(parseOr());
                }
            }
            expect(")");
            return n;
        }
        const QString lower = name.toLower();
        if (lower == QLatin1String("true") || lower == QLatin1String("false")) {
            n->literal = lower == QLatin1String("true");
            return n;
        }
        if (lower == QLatin1String("null"))
            return n;
        n->kind = Node::Kind::Field;
        const int dot = int(name.lastIndexOf(QLatin1Char('.')));
        if (dot > 0) {
            n->dataset = name.left(dot).toLower();
            n->name = name.mid(dot + 1);
        } else {
            n->name = name;
        }
        if (dot < 0 && lower == QLatin1String("pages"))
            usesPages = true;
        return n;
    }

    Lexer m_lexer;
    Token m_tok;
    int m_tokens = 0;
    int m_nesting = 0;
};

// ---------------------------------------------------------------------------------------------
// Evaluation

QVariant evaluateNode(const Node &n, const ReportScope &scope);

QVariant fieldValue(const Node &n, const ReportScope &scope)
{
    if (!scope.datasets)
        throw ReportError(QStringLiteral("Unknown field \"%1\".").arg(n.name));
    if (!n.dataset.isEmpty()) {
        const auto it = scope.datasets->constFind(n.dataset);
        if (it == scope.datasets->constEnd())
            throw ReportError(QStringLiteral("Unknown dataset \"%1\" in \"%1.%2\".").arg(n.dataset, n.name));
        const int col = it->columnIndex(n.name);
        if (col < 0)
            throw ReportError(QStringLiteral("Unknown field \"%1.%2\".").arg(n.dataset, n.name));
        return it->value(n.dataset == scope.dataset ? scope.row : 0, col);
    }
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
    const bool nullA = !a.isValid() || a.isNull(), nullB = !b.isValid() || b.isNull();
    if (nullA || nullB)
        return nullA == nullB ? 0 : (nullA ? -1 : 1);
    if (isDateType(a) && isDateType(b)) {
        const QDateTime x = a.typeId() == QMetaType::QDate ? a.toDate().startOfDay() : a.toDateTime();
        const QDateTime y = b.typeId() == QMetaType::QDate ? b.toDate().startOfDay() : b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    bool okA = false, okB = false;
    const Decimal x = toNumber(a, &okA), y = toNumber(b, &okB);
    if (okA && okB && (isNumberType(a) || isNumberType(b) || (!plainText(a).isEmpty() && !plainText(b).isEmpty())))
        return x < y ? -1 : (y < x ? 1 : 0);
    return plainText(a).compare(plainText(b));
}

QVariant aggregate(const Node &n, const ReportScope &scope)
{
    const QString &f = n.name;
    if (f != QLatin1String("count") && n.args.size() != 1)
        throw ReportError(QStringLiteral("%1() takes one value.").arg(f));
    ReportScope rowScope = scope;
    if (!scope.aggregateDataset.isEmpty())
        rowScope.dataset = scope.aggregateDataset;
    rowScope.aggregateDataset.clear();
    // carried(): the rows before the scope's (carried forward from earlier pages or groups);
    // running(): every row from the first up to the scope's last. Both are sums.
    const bool carried = f == QLatin1String("carried");
    const bool running = f == QLatin1String("running");
    const int first = carried || running ? 0 : scope.firstRow;
    const int last = carried ? scope.firstRow - 1 : scope.lastRow;
    Decimal total;
    int count = 0;
    QVariant best;
    for (int row = first; row <= last; ++row) {
        rowScope.row = row;
        rowScope.line = row - first + 1;
        if (f == QLatin1String("count")) {
            if (n.args.empty() || !evaluateNode(*n.args[0], rowScope).isNull())
                ++count;
            continue;
        }
        const QVariant v = evaluateNode(*n.args[0], rowScope);
        if (!v.isValid() || v.isNull())
            continue;
        ++count;
        if (f == QLatin1String("sum") || f == QLatin1String("avg") || carried || running)
            total += toNumber(v);
        else if (!best.isValid() || (f == QLatin1String("min") ? compareValues(v, best) < 0 : compareValues(v, best) > 0))
            best = v;
    }
    if (f == QLatin1String("count"))
        return count;
    if (f == QLatin1String("sum") || carried || running)
        return numberValue(total);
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
    if (op == QLatin1String("and"))
        return ReportTruth(evaluateNode(*n.args[0], scope)) && ReportTruth(evaluateNode(*n.args[1], scope));
    if (op == QLatin1String("or"))
        return ReportTruth(evaluateNode(*n.args[0], scope)) || ReportTruth(evaluateNode(*n.args[1], scope));
    const QVariant a = evaluateNode(*n.args[0], scope);
    const QVariant b = evaluateNode(*n.args[1], scope);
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
    return numberValue(x.divided(y, QuotientScale));
}

} // namespace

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
    if (text.trimmed().isEmpty())
        return e;
    Parser parser(text);
    e.m_root = parser.parseAll();
    e.m_usesPages = parser.usesPages;
    return e;
}

QVariant ReportExpression::evaluate(const ReportScope &scope) const
{
    try {
        return m_root ? evaluateNode(*m_root, scope) : QVariant();
    } catch (const OverflowError &) {
        // a sum or product past what an amount can hold stops the report with its expression named
        throw ReportError(QStringLiteral("Expression \"%1\": the value is too large.").arg(m_source));
    }
}

int CompareReportValues(const QVariant &a, const QVariant &b) { return compareValues(a, b); }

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
        if (j >= text.size())
            throw ReportError(QStringLiteral("Text \"%1\": \"]\" missing.").arg(text));
        if (!literal.isEmpty()) {
            t.m_parts.push_back({literal, nullptr, {}});
            literal.clear();
        }
        const QString exprText = text.mid(i + 1, (colon >= 0 ? colon : j) - i - 1);
        Part part;
        part.expression = std::make_shared<ReportExpression>(ReportExpression::parse(exprText));
        if (part.expression->isEmpty())
            throw ReportError(QStringLiteral("Text \"%1\": empty brackets.").arg(text));
        if (colon >= 0)
            part.format = text.mid(colon + 1, j - colon - 1);
        t.m_parts.push_back(std::move(part));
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
    return m_parts.size() == 1 && m_parts[0].expression && m_parts[0].format.isEmpty();
}

QVariant ReportText::value(const ReportScope &scope) const
{
    if (isSingleExpression())
        return m_parts[0].expression->evaluate(scope);
    return evaluate(scope);
}
