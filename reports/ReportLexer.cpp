/*
 * Turns a report expression's text into tokens on demand: each call to next skips blanks, then
 * reads one number, quoted text, name or operator from the current position. Errors throw
 * ReportError with the whole expression quoted, so the lexer's messages and the parser's look
 * alike.
 */
#include "ReportLexer.h"

#include "ReportError.h"

#include <QStringList>
#include <optional>

ReportToken ReportLexer::next()
{
    while (m_pos < m_text.size() && m_text[m_pos].isSpace())
        ++m_pos;
    ReportToken t;
    t.pos = m_pos;
    if (m_pos >= m_text.size())
        return t;
    const QChar c = m_text[m_pos];
    // A leading dot followed by a digit also starts a number, so ".5" reads as a number while a
    // lone "." falls through to the error at the end.
    if (c.isDigit() || (c == QLatin1Char('.') && m_pos + 1 < m_text.size() && m_text[m_pos + 1].isDigit())) {
        int end = m_pos;
        // Digits and dots are taken greedily and left to Decimal::parse, so "1.2.3" is read as one
        // token and rejected as a bad number.
        while (end < m_text.size() && (m_text[end].isDigit() || m_text[end] == QLatin1Char('.')))
            ++end;
        t.kind = ReportToken::Kind::Number;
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
                // Either quote can delimit text, and the same quote doubled inside stands for
                // itself: 'it''s' yields it's.
                if (i + 1 < m_text.size() && m_text[i + 1] == c) { // doubled quote
                    s += c;
                    i += 2;
                    continue;
                }
                break;
            }
            s += m_text[i++];
        }
        t.kind = ReportToken::Kind::String;
        t.text = s;
        // Moves past the closing quote at index i.
        m_pos = i + 1;
        return t;
    }
    if (c.isLetter() || c == QLatin1Char('_')) {
        int end = m_pos;
        // Dots belong to a name, so a dataset-qualified field such as orders.total is one token;
        // the parser splits it at the last dot.
        while (end < m_text.size()
               && (m_text[end].isLetterOrNumber() || m_text[end] == QLatin1Char('_') || m_text[end] == QLatin1Char('.')))
            ++end;
        t.kind = ReportToken::Kind::Name;
        t.text = m_text.mid(m_pos, end - m_pos);
        m_pos = end;
        return t;
    }
    static const QStringList twoChar = {QStringLiteral("<>"), QStringLiteral("<="), QStringLiteral(">="),
                                        QStringLiteral("!=")};
    const QString two = m_text.mid(m_pos, 2);
    if (twoChar.contains(two)) {
        t.kind = ReportToken::Kind::Op;
        // "!=" is stored as "<>", so the parser knows only one spelling of inequality.
        t.text = two == QLatin1String("!=") ? QStringLiteral("<>") : two;
        m_pos += 2;
        return t;
    }
    if (QStringLiteral("+-*/&=<>(),").contains(c)) {
        t.kind = ReportToken::Kind::Op;
        t.text = c;
        ++m_pos;
        return t;
    }
    fail(QStringLiteral("unexpected \"%1\"").arg(c));
}

void ReportLexer::fail(const QString &what) const
{
    throw ReportError(QStringLiteral("Expression \"%1\": %2.").arg(m_text, what));
}
