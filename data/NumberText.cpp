/*
 * Reads the leading decimal number of typed text, and turns doubles into 16- or 32-bit integers by
 * rounding halves to even, throwing OverflowError when the rounded value does not fit.
 */
#include "NumberText.h"

#include "DbError.h"

#include <cfenv>
#include <cmath>

double ReadNumber(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    // Only spaces and tabs are skipped; any other leading character ends the number at once, so
    // the result is 0.
    while (i < n && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    const qsizetype digitsStart = i;
    // isDigit also accepts digits of other scripts, so the code-point check keeps only ASCII 0–9.
    while (i < n && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    qsizetype digits = i - digitsStart;
    if (i < n && text[i] == QLatin1Char('.')) {
        qsizetype j = i + 1;
        while (j < n && text[j].isDigit() && text[j].unicode() < 128)
            ++j;
        digits += j - i - 1;
        i = j;
    }
    // No exponent: "1e6" is the number 1 followed by text, as the shop reads a typed number.
    if (digits == 0)
        return 0;
    // The slice keeps the sign: " -12.5kg" passes "-12.5" and reads -12.5.
    return text.mid(start, i - start).toDouble();
}

namespace {
double roundHalfEven(double value)
{
    // The caller's rounding mode is saved and put back, so the floating-point environment is
    // unchanged; under FE_TONEAREST, 2.5 gives 2 and 3.5 gives 4.
    const int mode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    const double r = std::nearbyint(value);
    std::fesetround(mode);
    return r;
}
} // namespace

qint16 toInt16(double value)
{
    const double r = roundHalfEven(value);
    // The range is checked after rounding: 32767.4 gives 32767, but 32767.5 rounds to the even
    // 32768 and throws; NaN and infinities fail isfinite.
    if (!std::isfinite(r) || r < -32768.0 || r > 32767.0)
        throw OverflowError();
    return qint16(r);
}

qint32 toInt32(double value)
{
    const double r = roundHalfEven(value);
    if (!std::isfinite(r) || r < -2147483648.0 || r > 2147483647.0)
        throw OverflowError();
    return qint32(r);
}
