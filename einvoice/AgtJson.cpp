/*
 * Implements a small JSON value that keeps numbers as their literal text and object members in
 * insertion order, with a strict reader and a compact writer. Values are built through set and
 * append, which first turn a value of another type into an empty object or array. Lookups through
 * operator[] and at return a shared null value when a key or index is missing. toCompact writes no
 * whitespace and keeps member order, so the same value gives the same bytes. parse accepts only
 * one well-formed value and refuses duplicate keys and over-deep nesting.
 */
#include "AgtJson.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <cctype>

namespace {

// One shared null, returned by reference from failed lookups, so callers can chain operator[]
// without checking each step.
const AgtJson &nullValue()
{
    static const AgtJson value;
    return value;
}

bool isJsonNumber(const QString &text)
{
    // Standard JSON number syntax: no leading +, no leading zeros such as 01, and digits on both
    // sides of a dot. So 1. and .5 fail, while -0.5e+3 passes.
    static const QRegularExpression grammar(QStringLiteral("^-?(0|[1-9][0-9]*)(\\.[0-9]+)?([eE][+-]?[0-9]+)?$"));
    return grammar.match(text).hasMatch();
}

void writeString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

/// A recursive-descent reader over the raw bytes.
class Parser {
public:
    // Holds a reference to the text, so the parser must not outlive the array it reads; parse
    // keeps both on its stack.
    explicit Parser(const QByteArray &text) : m_text(text) {}

    std::optional<AgtJson> document(QString *error)
    {
        // One value followed only by blanks is accepted: 1 2 fails with text after the value.
        std::optional<AgtJson> value = parseValue(0);
        if (value) {
            skipBlanks();
            if (m_pos != m_text.size())
                fail("texto a mais depois do valor");
        }
        // The position in the message is m_pos at the time of failure, counted in bytes.
        if (!m_error.isEmpty()) {
            if (error)
                *error = QStringLiteral("JSON invalido na posicao %1: %2").arg(m_pos).arg(m_error);
            return std::nullopt;
        }
        return value;
    }

private:
    static constexpr int MaxDepth = 64;

    // Keeps only the first reason; later calls cannot overwrite it.
    void fail(const char *why)
    {
        if (m_error.isEmpty())
            m_error = QString::fromUtf8(why);
    }
    bool atEnd() const { return m_pos >= m_text.size(); }
    char peek() const { return atEnd() ? '\0' : m_text.at(m_pos); }
    // Only the four JSON whitespace bytes count as blanks.
    void skipBlanks()
    {
        while (!atEnd()) {
            const char c = m_text.at(m_pos);
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }
    bool literal(const char *word)
    {
        const qsizetype n = qsizetype(qstrlen(word));
        if (m_text.mid(m_pos, n) != word) {
            fail("valor desconhecido");
            return false;
        }
        m_pos += n;
        return true;
    }

    std::optional<AgtJson> parseValue(int depth)
    {
        // Each nested array or object adds one level, so at most 64 levels are read before
        // failing. This bounds the recursion on deeply nested input.
        if (depth >= MaxDepth) {
            fail("demasiados niveis");
            return std::nullopt;
        }
        skipBlanks();
        switch (peek()) {
        case '{': return parseObject(depth);
        case '[': return parseArray(depth);
        case '"': {
            std::optional<QString> s = parseString();
            if (!s)
                return std::nullopt;
            return AgtJson(*s);
        }
        case 't':
            if (!literal("true"))
                return std::nullopt;
            return AgtJson(true);
        case 'f':
            if (!literal("false"))
                return std::nullopt;
            return AgtJson(false);
        case 'n':
            if (!literal("null"))
                return std::nullopt;
            return AgtJson();
        default:
            // Anything else is tried as a number, which also reports a missing value, such as a
            // lone comma, as an expected value.
            return parseNumber();
        }
    }

    std::optional<AgtJson> parseNumber()
    {
        const qsizetype start = m_pos;
        // Scans greedily over every byte that can appear in a number, then checks the whole run.
        // So 1-2 is read as one run and rejected as malformed rather than split.
        while (!atEnd()) {
            const char c = m_text.at(m_pos);
            if (!((c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E'))
                break;
            ++m_pos;
        }
        const QString literal = QString::fromLatin1(m_text.mid(start, m_pos - start));
        if (literal.isEmpty() || !isJsonNumber(literal)) {
            // Rewinds to the start, so the error position points at the bad number.
            m_pos = start;
            fail(literal.isEmpty() ? "valor esperado" : "numero mal formado");
            return std::nullopt;
        }
        return AgtJson::number(literal);
    }

    std::optional<QString> parseString()
    {
        ++m_pos; // opening quote
        // Raw bytes and decoded escapes are gathered as UTF-8 and decoded once at the end, so
        // invalid UTF-8 in the input is caught in one place.
        QByteArray utf8;
        while (true) {
            if (atEnd()) {
                fail("texto sem fim");
                return std::nullopt;
            }
            const char c = m_text.at(m_pos++);
            if (c == '"')
                break;
            // JSON forbids raw control characters inside strings; a newline must arrive as the
            // escape \n.
            if (static_cast<unsigned char>(c) < 0x20) {
                fail("caracter de controlo num texto");
                return std::nullopt;
            }
            if (c != '\\') {
                utf8 += c;
                continue;
            }
            if (atEnd()) {
                fail("texto sem fim");
                return std::nullopt;
            }
            const char e = m_text.at(m_pos++);
            switch (e) {
            case '"': utf8 += '"'; break;
            case '\\': utf8 += '\\'; break;
            case '/': utf8 += '/'; break;
            case 'b': utf8 += '\b'; break;
            case 'f': utf8 += '\f'; break;
            case 'n': utf8 += '\n'; break;
            case 'r': utf8 += '\r'; break;
            case 't': utf8 += '\t'; break;
            case 'u': {
                std::optional<char32_t> cp = codePoint();
                if (!cp)
                    return std::nullopt;
                utf8 += QString::fromUcs4(&*cp, 1).toUtf8();
                break;
            }
            default:
                fail("escape desconhecido");
                return std::nullopt;
            }
        }
        QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decode(utf8);
        if (decode.hasError()) {
            fail("UTF-8 invalido");
            return std::nullopt;
        }
        return text;
    }

    std::optional<char16_t> hex4()
    {
        if (m_pos + 4 > m_text.size()) {
            fail("escape \\u incompleto");
            return std::nullopt;
        }
        bool ok = false;
        // Each of the four bytes is also checked to be a hex digit, so only exactly four hex
        // digits pass; 00e9 gives 0xE9.
        const uint v = m_text.mid(m_pos, 4).toUInt(&ok, 16);
        for (qsizetype i = m_pos; i < m_pos + 4; ++i)
            if (!std::isxdigit(static_cast<unsigned char>(m_text.at(i))))
                ok = false;
        if (!ok) {
            fail("escape \\u invalido");
            return std::nullopt;
        }
        m_pos += 4;
        return char16_t(v);
    }

    std::optional<char32_t> codePoint()
    {
        std::optional<char16_t> high = hex4();
        if (!high)
            return std::nullopt;
        if (QChar::isLowSurrogate(*high)) {
            fail("surrogate sem par");
            return std::nullopt;
        }
        if (!QChar::isHighSurrogate(*high))
            return char32_t(*high);
        if (m_text.mid(m_pos, 2) != "\\u") {
            fail("surrogate sem par");
            return std::nullopt;
        }
        m_pos += 2;
        std::optional<char16_t> low = hex4();
        if (!low)
            return std::nullopt;
        if (!QChar::isLowSurrogate(*low)) {
            fail("surrogate sem par");
            return std::nullopt;
        }
        return QChar::surrogateToUcs4(*high, *low);
    }

    std::optional<AgtJson> parseArray(int depth)
    {
        ++m_pos;
        AgtJson array = AgtJson::array();
        skipBlanks();
        if (peek() == ']') {
            ++m_pos;
            return array;
        }
        while (true) {
            std::optional<AgtJson> item = parseValue(depth + 1);
            if (!item)
                return std::nullopt;
            array.append(std::move(*item));
            skipBlanks();
            const char c = peek();
            // The separator is consumed before it is checked and given back on error, so the error
            // position points at the unexpected byte.
            ++m_pos;
            if (c == ']')
                return array;
            if (c != ',') {
                --m_pos;
                fail("esperado ',' ou ']'");
                return std::nullopt;
            }
        }
    }

    std::optional<AgtJson> parseObject(int depth)
    {
        ++m_pos;
        AgtJson object = AgtJson::object();
        skipBlanks();
        if (peek() == '}') {
            ++m_pos;
            return object;
        }
        while (true) {
            skipBlanks();
            if (peek() != '"') {
                fail("esperado o nome de um campo");
                return std::nullopt;
            }
            std::optional<QString> key = parseString();
            if (!key)
                return std::nullopt;
            // Duplicate keys are refused instead of letting the last one win.
            if (object.contains(*key)) {
                fail("campo repetido");
                return std::nullopt;
            }
            skipBlanks();
            if (peek() != ':') {
                fail("esperado ':'");
                return std::nullopt;
            }
            ++m_pos;
            std::optional<AgtJson> value = parseValue(depth + 1);
            if (!value)
                return std::nullopt;
            object.set(*key, std::move(*value));
            skipBlanks();
            const char c = peek();
            ++m_pos;
            if (c == '}')
                return object;
            if (c != ',') {
                --m_pos;
                fail("esperado ',' ou '}'");
                return std::nullopt;
            }
        }
    }

    const QByteArray &m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

} // namespace

AgtJson::AgtJson(bool value) : m_type(Type::Bool), m_bool(value) {}
AgtJson::AgtJson(int value) : m_type(Type::Number), m_text(QString::number(value)) {}
AgtJson::AgtJson(qint64 value) : m_type(Type::Number), m_text(QString::number(value)) {}
AgtJson::AgtJson(const Decimal &value) : m_type(Type::Number), m_text(value.toString()) {}
AgtJson::AgtJson(const QString &value) : m_type(Type::String), m_text(value) {}
AgtJson::AgtJson(const char *utf8) : m_type(Type::String), m_text(QString::fromUtf8(utf8)) {}

// Keeps the literal exactly as given, so 12.50 stays 12.50. Text that is not a JSON number leaves
// the result null.
AgtJson AgtJson::number(const QString &literal)
{
    AgtJson v;
    if (isJsonNumber(literal)) {
        v.m_type = Type::Number;
        v.m_text = literal;
    }
    return v;
}

AgtJson AgtJson::array()
{
    AgtJson v;
    v.m_type = Type::Array;
    return v;
}

AgtJson AgtJson::object()
{
    AgtJson v;
    v.m_type = Type::Object;
    return v;
}

std::optional<Decimal> AgtJson::decimal() const
{
    // Exponent forms are refused rather than handed to Decimal::parse, so 1e3 gives no decimal
    // while 1000 does.
    if (m_type != Type::Number || m_text.contains(QLatin1Char('e')) || m_text.contains(QLatin1Char('E')))
        return std::nullopt;
    return Decimal::parse(m_text);
}

std::optional<qint64> AgtJson::integer() const
{
    if (m_type != Type::Number)
        return std::nullopt;
    bool ok = false;
    // toLongLong fails on fractions and exponents, so 1.5 and 1e3 give no integer even though they
    // are numbers.
    const qint64 v = m_text.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

AgtJson &AgtJson::set(const QString &key, AgtJson value)
{
    // Setting a key on a non-object first replaces it with an empty object, discarding what it
    // held.
    if (m_type != Type::Object) {
        *this = object();
    }
    // An existing key keeps its place and only its value changes. New keys go at the end, which
    // fixes the output order.
    for (Member &m : m_members) {
        if (m.key == key) {
            m.value = std::move(value);
            return *this;
        }
    }
    m_members.push_back(Member{key, std::move(value)});
    return *this;
}

const AgtJson &AgtJson::operator[](const QString &key) const
{
    if (m_type == Type::Object)
        for (const Member &m : m_members)
            if (m.key == key)
                return m.value;
    return nullValue();
}

bool AgtJson::contains(const QString &key) const
{
    if (m_type == Type::Object)
        for (const Member &m : m_members)
            if (m.key == key)
                return true;
    return false;
}

QStringList AgtJson::keys() const
{
    // Only objects have members, so other types give an empty list.
    QStringList k;
    for (const Member &m : m_members)
        k << m.key;
    return k;
}

AgtJson &AgtJson::append(AgtJson value)
{
    if (m_type != Type::Array)
        *this = array();
    m_items.push_back(std::move(value));
    return *this;
}

qsizetype AgtJson::size() const
{
    if (m_type == Type::Array)
        return qsizetype(m_items.size());
    if (m_type == Type::Object)
        return qsizetype(m_members.size());
    return 0;
}

const AgtJson &AgtJson::at(qsizetype index) const
{
    if (m_type != Type::Array || index < 0 || index >= qsizetype(m_items.size()))
        return nullValue();
    return m_items[size_t(index)];
}

QByteArray AgtJson::toCompact() const
{
    QByteArray out;
    write(out);
    return out;
}

void AgtJson::write(QByteArray &out) const
{
    switch (m_type) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += m_bool ? "true" : "false"; break;
    // Numbers are written as their stored literal, never reformatted.
    case Type::Number: out += m_text.toLatin1(); break;
    case Type::String: writeString(out, m_text); break;
    case Type::Array: {
        out += '[';
        bool first = true;
        for (const AgtJson &item : m_items) {
            if (!first)
                out += ',';
            first = false;
            item.write(out);
        }
        out += ']';
        break;
    }
    case Type::Object: {
        out += '{';
        bool first = true;
        for (const Member &m : m_members) {
            if (!first)
                out += ',';
            first = false;
            writeString(out, m.key);
            out += ':';
            m.value.write(out);
        }
        out += '}';
        break;
    }
    }
}

std::optional<AgtJson> AgtJson::parse(const QByteArray &text, QString *error)
{
    Parser p(text);
    return p.document(error);
}

bool operator==(const AgtJson &a, const AgtJson &b)
{
    // Comparison is structural and textual: numbers compare as literals, so 1.0 and 1 differ.
    // Objects compare member by member in order, so the same keys in another order differ.
    if (a.m_type != b.m_type)
        return false;
    switch (a.m_type) {
    case AgtJson::Type::Null: return true;
    case AgtJson::Type::Bool: return a.m_bool == b.m_bool;
    case AgtJson::Type::Number:
    case AgtJson::Type::String: return a.m_text == b.m_text;
    case AgtJson::Type::Array: return a.m_items == b.m_items;
    case AgtJson::Type::Object:
        if (a.m_members.size() != b.m_members.size())
            return false;
        for (size_t i = 0; i < a.m_members.size(); ++i)
            if (a.m_members[i].key != b.m_members[i].key || !(a.m_members[i].value == b.m_members[i].value))
                return false;
        return true;
    }
    return false;
}
