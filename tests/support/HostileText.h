#pragma once

#include <QLineEdit>
#include <QList>
#include <QString>

/// Texts a cashier, a pasted clipboard or a scanner gone wrong can put into a box: SQL
/// metacharacters, control characters, a NUL, and a text far longer than any column.
namespace HostileText {

struct Case {
    const char *name;
    QString text;
};

inline QList<Case> cases()
{
    return {
        {"sql", QStringLiteral("'; drop table Item; --")},
        {"metacharacters", QStringLiteral("\\'\"%_[]\\")},
        {"control", QStringLiteral("a\tb\nc\rd\x01\x1b")},
        {"nul", QStringLiteral("a") + QChar(0) + QStringLiteral("b")},
        // two bytes a character in UTF-8: a limit counted in bytes would cut it short
        {"10000 characters", QString(10000, QChar(0xE7))},
    };
}

/// How a box treats what is typed into it before the screen sends it.
struct Box {
    int maxLength = 32767;      ///< the column's length
    bool upperCase = false;     ///< letters become capitals and apostrophes go as typed
    bool stripQuotes = false;   ///< the screen cleans the text (trimmed, apostrophes removed)
};

/// What the database must hold after `typed` went into such a box: a NUL cannot be stored and
/// is dropped; the rest is literal, except what the box cuts or the screen cleans.
inline QString stored(const QString &typed, const Box &box)
{
    QString s = typed;
    s.remove(QChar(0));
    if (box.upperCase) {
        s.remove(QLatin1Char('\''));
        s = s.toUpper();
    }
    s = s.left(box.maxLength);
    if (box.stripQuotes) {
        s.remove(QLatin1Char('\''));
        s = s.trimmed();
    }
    return s;
}

/// Pastes `text` over whatever the box holds, the way a user's paste arrives (through the box's
/// validator and length limit).
inline void paste(QLineEdit *box, const QString &text)
{
    box->selectAll();
    box->insert(text);
}

} // namespace HostileText
