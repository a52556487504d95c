#pragma once

class QKeyEvent;
class QLineEdit;
class QWidget;

/// A digit or letter typed while the focus is outside the search box of a picker goes to the
/// end of the search text, and the focus follows it there. True when the key was taken.
bool SendKeyToSearchBox(const QKeyEvent *key, QLineEdit *searchBox);

/// Enter or Return (the keypad's too).
[[nodiscard]] bool IsEnterKey(const QKeyEvent *key);

/// Up or Down with the focus outside `list` moves the focus to the list: true, the key was
/// taken. In the list the key moves through it as usual (false), as does any other key.
bool FocusListOnArrow(const QKeyEvent *key, const QWidget *focus, QWidget *list);
