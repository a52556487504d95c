#include "InvoiceSearch.h"

#include "Decimal.h"

namespace {
/// System code, client name or description holds the text (texts compare without regard to case).
Sql textCondition(const QString &text)
{
    Sql q;
    q << "(CodigoSystema ilike '%' || " << text << "::text || '%' or ContactName ilike '%' || " << text
      << "::text || '%' or Note ilike '%' || " << text << "::text || '%')";
    // One or two characters are too short for the trigram indexes: the index of short grams says
    // which invoices hold them at all (a text none holds is answered without reading the range).
    if (!text.isEmpty() && text.size() <= 2 && !text.contains(QLatin1Char('%')) && !text.contains(QLatin1Char('_'))
        && !text.contains(QLatin1Char('\\')))
        q << " and dbo.ShortGrams(coalesce(CodigoSystema, '') || ' ' || coalesce(ContactName, ''), Note) @> array[lower("
          << text << "::text)] collate \"C\"";
    return q;
}

Sql numberInside(const QString &text)
{
    Sql q;
    q << "ID::text like '%' || " << text << "::text || '%'";
    return q;
}
} // namespace

bool IsNumericSearch(const QString &text) { return Decimal::parse(text).has_value(); }

Sql InvoiceFilterCondition(const InvoiceFilter &f)
{
    const bool numeric = IsNumericSearch(f.text);
    Sql q;
    if (!f.fromChecked) {
        if (numeric) {
            q << "ID = " << *Decimal::parse(f.text);
        } else {
            q << textCondition(f.text);
            if (f.toChecked)
                q << " and Date <= " << f.to;
        }
        return q;
    }
    if (f.toChecked)
        q << "Date between " << f.from << " and " << f.to;
    else
        q << "Date >= " << f.from;
    q << " and " << (numeric ? numberInside(f.text) : textCondition(f.text));
    return q;
}
