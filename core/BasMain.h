#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

#include "NumberText.h"

class QComboBox;
class QAbstractItemView;

/// Trims the text and removes every apostrophe: how screens clean typed names and codes.
[[nodiscard]] QString StripQuotes(const QString &text);

/// The date as the quoted literal 'year-month-day' without leading zeros ('2024-3-5').
[[nodiscard]] QString SQLDate(const QDate &date);

/// Position of the first entry whose item data (Qt::UserRole) equals the number `value`
/// stands for; -1 for Null, a blank text, an empty combo box or no match.
[[nodiscard]] int FindComboIndex(const QComboBox *combo, const QVariant &value);

/// Alternating row colours on a filled list; none on an empty one.
void StripeList(QAbstractItemView *list);

/// An amount as "#,###.00": 1500 -> "1,500.00", 0 -> ".00", -1500 -> "-1,500.00".
[[nodiscard]] QString FormatAmount(double value);

/// A date as the shop reads it on screens and receipts: day/month/year, "05/03/2024".
[[nodiscard]] QString DateText(const QDate &date);

/// A number as plain decimal text with "." and no grouping, as statements and cart cells
/// hold them: 1500 -> "1500", 1.25 -> "1.25", 0.1 + 0.2 -> "0.3".
[[nodiscard]] QString PlainNumber(double value);

/// The statement that creates the procedure sp_reindex(DatabaseName): when DatabaseName is the
/// connected database it refreshes the planner statistics of every user table (ANALYZE, whose
/// lock lets other workstations go on posting; indexes are never rebuilt). Lines joined by CR LF.
[[nodiscard]] QString ReindexProcedureText();
