#pragma once

class QLineEdit;

/// A box for a price in kwanza: only what can be the start of a price of the prices' column is
/// typed (digits, one ".", two decimals, 16 whole digits); anything else is refused as it is typed.
void MakePriceBox(QLineEdit *box);
