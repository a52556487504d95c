/*
 * A modal dialog that either adds a client account (account ID 0) or corrects the taxpayer number
 * and address of an existing one. Showdialog loads an existing client into the fields and locks
 * the name, then waits for the dialog to close. Save checks the number, then calls
 * ClientAccounts::add or ClientAccounts::correct and remembers the resulting ID. Showdialog
 * returns that ID, or 0 after a cancel, a failed load or a failed save.
 */
#include "FrmClient.h"

#include "ClientAccounts.h"
#include "DbError.h"
#include "TaxNumber.h"
#include "Ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

FrmClient::FrmClient(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmClient"));
    TxtName = new QLineEdit(this);
    TxtName->setObjectName(QStringLiteral("TxtName"));
    // These limits of 100, 20 and 200 characters bound what can be typed into name, taxpayer
    // number and address.
    TxtName->setMaxLength(100);
    TxtNIF = new QLineEdit(this);
    TxtNIF->setObjectName(QStringLiteral("TxtNIF"));
    TxtNIF->setMaxLength(20);
    TxtNIF->setPlaceholderText(QStringLiteral("10 algarismos, ou o n.º do bilhete de identidade"));
    TxtAddress = new QLineEdit(this);
    TxtAddress->setObjectName(QStringLiteral("TxtAddress"));
    TxtAddress->setMaxLength(200);
    CmdSave = new QPushButton(QStringLiteral("Gravar"), this);
    CmdSave->setObjectName(QStringLiteral("CmdSave"));
    CmdSave->setDefault(true);
    CmdCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    CmdCancel->setObjectName(QStringLiteral("CmdCancel"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nome"), TxtName);
    form->addRow(QStringLiteral("NIF"), TxtNIF);
    form->addRow(QStringLiteral("Endereço"), TxtAddress);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdSave);
    buttons->addWidget(CmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Os documentos já emitidos ficam com o NIF com que foram emitidos."), this));
    layout->addLayout(buttons);
    // The width is fixed at 520 and the height is just enough for the rows and the note.
    resize(520, minimumSizeHint().height());

    connect(CmdSave, &QPushButton::clicked, this, &FrmClient::CmdSave_Click);
    connect(CmdCancel, &QPushButton::clicked, this, &QDialog::reject);
}

qint32 FrmClient::Showdialog(qint32 accountId)
{
    m_accountId = accountId;
    // Resetting the result makes a cancel return 0 even when the dialog was saved in an earlier
    // opening.
    m_saved = 0;
    if (accountId != 0) {
        try {
            const ClientAccount c = ClientAccounts::load(accountId);
            TxtName->setText(c.name);
            TxtNIF->setText(c.taxId);
            TxtAddress->setText(c.address);
        } catch (const std::exception &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Warning);
            // A failed load returns before the dialog is shown.
            return 0;
        }
    }
    // correct never sends a name, so the name field is locked when an existing client is being
    // corrected.
    TxtName->setReadOnly(accountId != 0);
    setWindowTitle(accountId == 0 ? QStringLiteral("Novo cliente") : QStringLiteral("Corrigir o NIF do cliente"));
    (accountId == 0 ? TxtName : TxtNIF)->setFocus();
    Ui::get().runModal(*this);
    return m_saved;
}

void FrmClient::CmdSave_Click()
{
    ClientAccount c;
    c.id = m_accountId;
    c.name = TxtName->text();
    c.taxId = TxtNIF->text();
    c.address = TxtAddress->text();
    // The number is checked here, before add or correct check it again, so the warning appears
    // with the cursor placed back in the NIF field.
    if (const QString problem = TaxNumber::problem(c.taxId); !problem.isEmpty()) {
        Ui::get().message(problem, Ui::Icon::Warning);
        TxtNIF->setFocus();
        return;
    }
    QString error;
    // correct's true or false becomes the account's own ID or 0, so both paths share one failure
    // test.
    const qint32 id = m_accountId == 0 ? ClientAccounts::add(c, error) : (ClientAccounts::correct(c, error) ? m_accountId : 0);
    if (id == 0) {
        Ui::get().message(error, Ui::Icon::Warning);
        return;
    }
    m_saved = id;
    // The stored ID becomes Showdialog's return value after accept closes the modal loop.
    accept();
}
