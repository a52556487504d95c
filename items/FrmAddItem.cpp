#include "FrmAddItem.h"

#include "BasMain.h"
#include "DbError.h"
#include "FamilyList.h"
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

    CboFamily = new QComboBox(this);
    CboFamily->setObjectName(QStringLiteral("CboFamily"));
    CmdAddFamily = new QPushButton(QStringLiteral("+"), this);
    CmdAddFamily->setObjectName(QStringLiteral("CmdAddFamily"));
    CmdAddFamily->setAutoDefault(false);
    CmdAddFamily->setFixedWidth(32);
    TxtCode = new QLineEdit(this);
    TxtCode->setObjectName(QStringLiteral("TxtCode"));
    TxtCode->setMaxLength(50);
    TxtName = new QLineEdit(this);
    TxtName->setObjectName(QStringLiteral("TxtName"));
    TxtName->setMaxLength(100);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));
    CmdCancel->setAutoDefault(false);
    CmdSave = new QPushButton(QStringLiteral("Gravar"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdSave->setDefault(true);
    CmdSave->setEnabled(false);

    auto *form = new QFormLayout;
    auto *family = new QHBoxLayout;
    family->addWidget(CboFamily, 1);
    family->addWidget(CmdAddFamily);
    form->addRow(QStringLiteral("Familia"), family);
    form->addRow(QStringLiteral("Code"), TxtCode);
    form->addRow(QStringLiteral("Descrecao"), TxtName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdCancel);
    buttons->addWidget(CmdSave);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    resize(440, 180);

    connect(CmdAddFamily, &QPushButton::clicked, this, [this] { AddFamily(CboFamily); });
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(CmdSave, &QPushButton::clicked, this, &FrmAddItem::CmdSave_Click);
}

void FrmAddItem::Run()
{
    try {
        LoadFamilies(CboFamily);
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    }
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
    CmdSave->setEnabled(false);
    try {
        const QString code = StripQuotes(TxtCode->text());
        const QString name = StripQuotes(TxtName->text());
        if (code.isEmpty())
            return warn(QStringLiteral("Escreve o codico."));
        if (name.isEmpty())
            return warn(QStringLiteral("Escreve o nome."));
        if (CboFamily->currentIndex() < 0)
            return warn(QStringLiteral("Seleciona familia"));

        Transaction t;
        Sql add;
        add << "call AddItem(" << code << ", " << name << ", " << toInt32(CboFamily->currentData().toDouble()) << ")";
        if (t.Connect())
            t.ExecQuery(add, false);
        if (t.InError()) {
            const QString description = t.ErrorDescription();
            t.RollBackAll();
            return warn(description);
        }
        t.CommitAll();
        if (t.InError()) // the commit itself failed
            return warn(t.ErrorDescription());
        Ui::get().message(QStringLiteral("Ja esta."), Ui::Icon::Information);
        accept();
    } catch (const std::exception &e) {
        warn(ErrorText(e));
    }
}
