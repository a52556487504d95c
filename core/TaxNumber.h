#pragma once

#include <QString>

/// A buyer's taxpayer number (NIF) as documents carry it: a company's number of 10 digits, or a
/// person's identity card number of 9 digits, 2 letters and 3 digits ("004512345LA042"). Typed
/// numbers may carry blanks, dots, dashes or lower-case letters; they are stored without them.
/// The server checks the same form (IsTaxNumber, NormalTaxNumber).
class TaxNumber {
public:
    /// Letters and digits only, upper case: "541 712-3456" gives "5417123456".
    [[nodiscard]] static QString normalized(const QString &typed);
    /// Whether `typed`, normalized, has one of the two forms.
    [[nodiscard]] static bool isValid(const QString &typed);
    /// What is wrong with a typed number, in the words the user sees; "" when it is right or empty.
    [[nodiscard]] static QString problem(const QString &typed);
};
