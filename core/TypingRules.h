#pragma once

#include <QString>

class QLineEdit;

/// Code, name and client boxes: letters become capitals and the apostrophe is dropped as the
/// user types or pastes (text the program puts into the box is left as it is).
void UpperCaseNoApostrophe(QLineEdit *box);

/// Quantity boxes: only digits and "." can be typed; every other key that would insert or erase
/// a character, Backspace included, is dropped.
void DigitsAndPointOnly(QLineEdit *box);

/// Whether a typed answer is a number as a whole ("12", "-1.5", " 3 "); "1,5", "12abc" and ""
/// are not. `value` receives it.
[[nodiscard]] bool IsTypedNumber(const QString &text, double *value = nullptr);
