/*
 * A modal dialog that sets or clears one operator's password. Showdialog stores the operator ID
 * and runs the dialog, and the OK button checks the two entries before setPassword writes the
 * result. The checks run in a fixed order: the entries must match, a non-blank entry must pass
 * PasswordTypingRefusal, an entry of at least MinLength trimmed characters must not be taken by
 * another operator, a shorter non-blank entry is refused, and a blank entry disables the account
 * after a question. setPassword stores EncodePassword's value and the lookup key in one update,
 * and only a successful write closes the dialog.
 */
#include "FrmResetPassword.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasSecurity.h"
#include "DbError.h"
#include "Ui.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Shown in two cases: when the check before saving finds the password taken, and when the update
// itself fails on the PassKey column.
const QString PasswordInUse = QStringLiteral("Another operator already uses this password.\r\nPlease choose a different one.");
} // namespace

FrmResetPassword::FrmResetPassword(QWidget *parent)
    : QDialog(parent, Qt::Tool | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FrmResetPassword"));
    setWindowTitle(QStringLiteral("Reset password"));

    Txt1 = new QLineEdit(this);
    Txt1->setObjectName(QStringLiteral("Txt1"));
    Txt1->setEchoMode(QLineEdit::Password);
    Txt2 = new QLineEdit(this);
    Txt2->setObjectName(QStringLiteral("Txt2"));
    Txt2->setEchoMode(QLineEdit::Password);
    CmdOK = new QPushButton(QStringLiteral("OK"), this);
    CmdOK->setObjectName(QStringLiteral("CmdOK"));
    CmdOK->setDefault(true);
    CmdOK->setAutoDefault(true);

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Type new password"), Txt1);
    form->addRow(QStringLiteral("Confirm new password"), Txt2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(CmdOK);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(CmdOK, &QPushButton::clicked, this, &FrmResetPassword::CmdOK_Click);
}

// m_userId must be set before the dialog runs, because CmdOK_Click and setPassword both use it as
// the operator to change.
void FrmResetPassword::Showdialog(qint32 RequestedUserID)
{
    m_userId = RequestedUserID;
    Ui::get().runModal(*this);
}

void FrmResetPassword::CmdOK_Click()
{
    if (Txt1->text() != Txt2->text()) {
        Ui::get().message(QStringLiteral("The confirmation that you typed does not mach your entry!"), Ui::Icon::Warning);
        return;
    }
    // Length counts trimmed characters, so an entry of only spaces takes the blank branch at the
    // end.
    const qsizetype length = Txt1->text().trimmed().size();
    if (length > 0) {
        // A password the login box cannot take would lock the operator out.
        if (const QString refusal = PasswordTypingRefusal(Txt1->text()); !refusal.isEmpty()) {
            Ui::get().message(refusal, Ui::Icon::Warning);
            return;
        }
    }
    // Entries of MinLength or more trimmed characters are saved, entries of 1 to MinLength-1 are
    // refused with a message, and 0 asks whether to disable the account.
    if (length >= MinLength) {
        // The login knows an operator by the password alone: a password two operators hold
        // would log one of them in as the other.
        try {
            if (PasswordTaken(*AppContext.Adapter, Txt1->text(), m_userId)) {
                Ui::get().message(PasswordInUse, Ui::Icon::Warning);
                return;
            }
        } catch (const std::exception &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Warning);
            return;
        }
        setPassword();
    } else if (length > 0) {
        Ui::get().message(QStringLiteral("The password length can not be less than 6 digit."), Ui::Icon::Warning);
    } else if (Ui::get().ask(QStringLiteral("Are you sure you want to disable this user account?"), Ui::Icon::Question)) {
        setPassword(); // a blank password gives the empty code: nobody logs in with it
    }
}

void FrmResetPassword::setPassword()
{
    QString err;
    qint32 affected = 0;
    bool done = false;
    try {
        // The key is computed before the statement is built, and an empty key is passed as a null
        // QVariant rather than as text.
        const QString lookupKey = PasswordLookupKey(Txt1->text());
        Sql q;
        q << R"(update "user" set Pass = )" << EncodePassword(Txt1->text()) << ", PassKey = "
          << (lookupKey.isEmpty() ? QVariant() : QVariant(lookupKey)) << " where ID = " << m_userId;
        // err is filled on failure and read below to tell a PassKey conflict from any other
        // failure.
        done = AppContext.Adapter->Exec(q, err, affected, true, 30);
    } catch (const LoginKeyError &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Warning);
        return;
    } catch (const std::exception &) {
        // Any other exception counts as a failed update; err may then be empty, so the generic
        // failure message follows.
        done = false;
    }
    // A server error that names passkey, in any letter case, is taken as the same-password
    // conflict.
    if (!done && err.contains(QLatin1String("passkey"), Qt::CaseInsensitive)) {
        // Another workstation gave the same password to someone else a moment ago.
        Ui::get().message(PasswordInUse, Ui::Icon::Warning);
        return;
    }
    if (!done) {
        Ui::get().message(QStringLiteral("Operaion failed."), Ui::Icon::Warning);
        return;
    }
    Ui::get().message(QStringLiteral("Password set successfully!"));
    // Only a successful write closes the dialog; every failure above keeps it open for another
    // try.
    accept();
}
