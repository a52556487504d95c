/*
 * Builds the code and name boxes and the Cancelar/Gravar button row that two item dialogs share.
 * The new widgets are handed back through the reference arguments.
 */
#include "ItemBoxes.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

void ItemBoxes::makeCodeAndName(QWidget *dialog, QLineEdit *&code, QLineEdit *&name)
{
    code = new QLineEdit(dialog);
    code->setObjectName(QStringLiteral("TxtCode"));
    code->setMaxLength(50);
    name = new QLineEdit(dialog);
    name->setObjectName(QStringLiteral("TxtName"));
    name->setMaxLength(100);
}

QHBoxLayout *ItemBoxes::makeButtons(QDialog *dialog, QPushButton *&cancel, QPushButton *&save)
{
    cancel = new QPushButton(QStringLiteral("Cancelar"), dialog);
    cancel->setObjectName(QStringLiteral("CmdCancel"));
    cancel->setAutoDefault(false);
    save = new QPushButton(QStringLiteral("Gravar"), dialog);
    save->setObjectName(QStringLiteral("CmdSave"));
    // Gravar is the default button, so Enter in a box presses it. Cancelar is not auto-default, so
    // it never takes that role.
    save->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}
