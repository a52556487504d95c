#pragma once

class QComboBox;
class QWidget;

/// The family drop-down of the item editor and the new-item dialog.

/// Fills it with every family in name order (item data = the family's ID). @throw DbError
void LoadFamilies(QComboBox *CboFamily);

/// The "+" button: asks for a new family's name, adds it and selects it. Failures are shown.
void AddFamily(QComboBox *CboFamily);
