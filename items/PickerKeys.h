#pragma once

class QKeyEvent;
class QLineEdit;

/// A digit or letter typed while the focus is outside the search box of a picker goes to the
/// end of the search text, and the focus follows it there. True when the key was taken.
bool SendKeyToSearchBox(const QKeyEvent *key, QLineEdit *searchBox);

/// Enter or Return (the keypad's too).
[[nodiscard]] bool IsEnterKey(const QKeyEvent *key);
