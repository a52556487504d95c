#pragma once

#include "Decimal.h"

#include <QString>

// The words of a report expression: numbers, 'texts', names and operators. Only the parser
// (ReportParser.cpp) reads them.

struct ReportToken {
    enum class Kind { End, Number, String, Name, Op } kind = Kind::End;
    QString text;
    Decimal number;
    int pos = 0;
};

class ReportLexer {
public:
    explicit ReportLexer(const QString &text) : m_text(text) {}

    /// The next token; Kind::End at the end of the text. @throw ReportError on a bad number,
    /// an unterminated text or a character no expression holds.
    ReportToken next();
    /// @throw ReportError naming the expression and `what`.
    [[noreturn]] void fail(const QString &what) const;

private:
    const QString &m_text;
    int m_pos = 0;
};
