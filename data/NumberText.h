#pragma once

#include <QString>
#include <QtGlobal>

/// Numbers read from typed text and rounded to whole numbers, as screens and stored values
/// use them.

/// A typed number: the longest leading decimal number, "." as separator ("1,500.00" reads 1,
/// "abc" reads 0, "1e6" reads 1: no exponent).
[[nodiscard]] double ReadNumber(const QString &text);

/// Rounds to the nearest 16-bit integer (halves to even).
/// @throw OverflowError outside -32768..32767.
[[nodiscard]] qint16 toInt16(double value);

/// Rounds to the nearest 32-bit integer (halves to even). @throw OverflowError when out of range.
[[nodiscard]] qint32 toInt32(double value);
