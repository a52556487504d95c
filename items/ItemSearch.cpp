#include "ItemSearch.h"

#include "Adapter.h"
#include "AppContext.h"

#include <QStringList>
#include <optional>

namespace {

/// More items than this holding the characters: the code index finds a page quickly anyway.
constexpr int FewItems = 300;

/// The items whose code or name holds the one or two characters, when there are few of them;
/// nothing when there are many, when the text holds a LIKE wildcard, or when the probe fails
/// (the search itself then runs, and reports its own failure).
std::optional<QStringList> FewItemsHolding(const QString &text)
{
    if (text.size() > 2 || text.contains(QLatin1Char('%')) || text.contains(QLatin1Char('_'))
        || text.contains(QLatin1Char('\\')) || !AppContext.Adapter)
        return std::nullopt;
    try {
        Sql probe;
        // collation "C" as the index compares the grams
        probe << "select ID from Item where dbo.ShortGrams(Code, Name) @> array[lower(" << text
              << "::text)] collate \"C\" limit " << FewItems + 1;
        Recordset rs = AppContext.Adapter->query(probe);
        if (rs.recordCount() > FewItems)
            return std::nullopt;
        QStringList ids;
        for (rs.moveFirst(); !rs.eof(); rs.moveNext())
            ids << rs.text(QStringLiteral("ID"));
        return ids;
    } catch (const std::exception &) {
        return std::nullopt;
    }
}

} // namespace

Sql ItemTextCondition(const QString &text, ItemTextIn in)
{
    Sql condition;
    if (text.isEmpty())
        return condition;
    // Codes are citext: compared as text, the trigram index on them serves the search.
    const char *code = " Code::text ilike '%' || ";
    const char *name = " Name ilike '%' || ";
    switch (in) {
    case ItemTextIn::CodeOrName:
        condition << " and (" << code << text << "::text || '%' or" << name << text << "::text || '%')";
        break;
    case ItemTextIn::Code:
        condition << " and" << code << text << "::text || '%'";
        break;
    case ItemTextIn::Name:
        condition << " and" << name << text << "::text || '%'";
        break;
    }
    if (const auto ids = FewItemsHolding(text))
        condition << " and ID = any(" << QStringLiteral("{%1}").arg(ids->join(QLatin1Char(','))) << "::int[])";
    return condition;
}
