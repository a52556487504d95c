#pragma once

#include "Sql.h"

#include <QString>

/// Where a search looks for its text.
enum class ItemTextIn { CodeOrName, Code, Name };

/// The condition of the pickers' and the catalogue's searches: `text` anywhere in the item's
/// code or name (or only one of them), without regard to case, to append to a statement over
/// `Item` or `VwWhItem` (" and (...)"). An empty text adds nothing.
///
/// For one or two characters, which the trigram indexes cannot serve, it first asks the server
/// which items hold them; when they are few the condition names those items, so that a search
/// for letters no item holds answers at once instead of reading the whole catalogue.
[[nodiscard]] Sql ItemTextCondition(const QString &text, ItemTextIn in = ItemTextIn::CodeOrName);
