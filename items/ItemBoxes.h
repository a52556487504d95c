#pragma once

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

/// The boxes and buttons the item editor and the new-item dialog share besides their family
/// list (FamilyList).
namespace ItemBoxes {

/// "TxtCode" and "TxtName": an item's code and name, no longer than their columns.
void makeCodeAndName(QWidget *dialog, QLineEdit *&code, QLineEdit *&name);

/// "Cancelar" (closes the dialog unsaved) and the default button "Gravar", right-aligned in the
/// row returned; the caller connects "Gravar".
[[nodiscard]] QHBoxLayout *makeButtons(QDialog *dialog, QPushButton *&cancel, QPushButton *&save);

} // namespace ItemBoxes
