/*
 * A dialog that creates an item from a code, a name and a family. Run loads the families and only
 * then enables Save. A Save click disables the button, checks the inputs, and runs AddItem inside
 * a Transaction. It rolls back when the statement fails and commits otherwise. Every refusal goes
 * through warn, which shows the text and enables the button again, so the dialog stays open for
 * another try.
 */
#include "FrmAddItem.h"

#include "BasMain.h"
#include "DbError.h"
#include "FamilyList.h"
#include "ItemBoxes.h"
#include "Transaction.h"
#include "Ui.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmAddItem::FrmAddItem(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmAddItem"));
    setWindowTitle(QStringLiteral("Adicionar Produto"));

    Families = new FamilyList(this);
    CboFamily = Families->CboFamily;
    CmdAddFamily = Families->CmdAddFamily;
    ItemBoxes::makeCodeAndName(this, TxtCode, TxtName);
    QHBoxLayout *buttons = ItemBoxes::makeButtons(this, CmdCancel, CmdSave);
    // Stays disabled until Run has loaded the families.
    CmdSave->setEnabled(false);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Familia"), Families);
    form->addRow(QStringLiteral("Code"), TxtCode);
    form->addRow(QStringLiteral("Descrecao"), TxtName);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(440, 180);

    connect(CmdSave, &QPushButton::clicked, this, &FrmAddItem::CmdSave_Click);
}

void FrmAddItem::Run()
{
    try {
        Families->load();
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    }
    // Save is enabled only once the families have loaded.
    CmdSave->setEnabled(true);
    Ui::get().runModal(*this);
}

void FrmAddItem::warn(const QString &text)
{
    Ui::get().message(text, Ui::Icon::Warning);
    CmdSave->setEnabled(true);
}

void FrmAddItem::CmdSave_Click()
{
    // Disabled for the length of the save so a second click cannot add the item twice; every
    // failure path enables it again through warn.
    CmdSave->setEnabled(false);
    try {
        const QString code = StripQuotes(TxtCode->text());
        const QString name = StripQuotes(TxtName->text());
        // Only apostrophes are stripped, so a code of spaces alone passes this check.
        if (code.isEmpty())
            return warn(QStringLiteral("Escreve o codico."));
        if (name.isEmpty())
            return warn(QStringLiteral("Escreve o nome."));
        if (CboFamily->currentIndex() < 0)
            return warn(QStringLiteral("Seleciona familia"));

        Transaction t;
        Sql add;
        // The family's ID, held as combo item data, is converted through double to a 32-bit
        // integer.
        add << "call AddItem(" << code << ", " << name << ", " << toInt32(CboFamily->currentData().toDouble()) << ")";
        if (t.Connect())
            t.ExecQuery(add, false);
        if (t.InError()) {
            const QString description = t.ErrorDescription();
            // The description is kept before the rollback and shown after it.
            t.RollBackAll();
            return warn(description);
        }
        t.CommitAll();
        // A commit can fail after the statement succeeded, so the error state is checked again.
        if (t.InError()) // the commit itself failed
            return warn(t.ErrorDescription());
        Ui::get().message(QStringLiteral("Ja esta."), Ui::Icon::Information);
        // On success the dialog closes with Save still disabled.
        accept();
    } catch (const std::exception &e) {
        warn(ErrorText(e));
    }
}
