/*
 * Key helpers shared by the pickers' event filters; each returns whether it took the key.
 */
#include "PickerKeys.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>

bool SendKeyToSearchBox(const QKeyEvent *key, QLineEdit *searchBox)
{
    const int k = key->key();
    const bool digit = k >= Qt::Key_0 && k <= Qt::Key_9;
    const bool letter = k >= Qt::Key_A && k <= Qt::Key_Z;
    // Keys held with Ctrl, Alt or Meta stay with the focused widget.
    if (!(digit || letter) || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    // The key code, not the typed character: a letter arrives as its capital.
    searchBox->setText(searchBox->text() + QChar(k));
    searchBox->setFocus();
    // The cursor goes after the appended character so further typing continues the text.
    searchBox->end(false);
    return true;
}

bool IsEnterKey(const QKeyEvent *key)
{
    return key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
}

bool FocusListOnArrow(const QKeyEvent *key, const QWidget *focus, QWidget *list)
{
    if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) || focus == list)
        return false;
    list->setFocus();
    return true;
}
