#pragma once

#include <QWidget>

class QComboBox;
class QPushButton;

/// The family drop-down of the item editor and the new-item dialog, with its "+" button that
/// adds a family.
class FamilyList final : public QWidget {
public:
    explicit FamilyList(QWidget *parent = nullptr);

    /// Fills the list with every family in name order (item data = the family's ID).
    /// @throw DbError
    void load();
    /// The "+" button: asks for a new family's name, adds it and selects it. Failures are shown.
    void addFamily();

    QComboBox *const CboFamily;
    QPushButton *const CmdAddFamily;
};
