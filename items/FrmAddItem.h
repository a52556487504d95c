#pragma once

#include <QDialog>

class FamilyList;
class QComboBox;
class QLineEdit;
class QPushButton;

/// The new-item dialog: an item from a code, a name and a family, created in one server
/// transaction. A refusal (a code that exists already) shows the server's text and keeps the
/// dialog open with "Gravar" enabled.
class FrmAddItem final : public QDialog {
    Q_OBJECT
public:
    explicit FrmAddItem(QWidget *parent = nullptr);
    FrmAddItem(const FrmAddItem &) = delete;
    FrmAddItem &operator=(const FrmAddItem &) = delete;

    /// Loads the families, enables "Gravar" and shows the dialog modally.
    void Run();

private:
    void CmdSave_Click();
    void warn(const QString &text);

    FamilyList *Families = nullptr;
    QComboBox *CboFamily = nullptr;
    QPushButton *CmdAddFamily = nullptr;
    QLineEdit *TxtCode = nullptr;
    QLineEdit *TxtName = nullptr;
    QPushButton *CmdCancel = nullptr;
    QPushButton *CmdSave = nullptr;
};
