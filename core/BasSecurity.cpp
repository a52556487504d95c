#include "BasSecurity.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Ui.h"

#include <QGuiApplication>
#include <sodium.h>
#include <stdexcept>

namespace {

void initSodium()
{
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The password library could not start.");
}

void refuse()
{
    Ui::get().message(QStringLiteral("Invalid user.\r\nPemission denied."), Ui::Icon::Error, SecurityTitle());
}

bool right(const Recordset &user, const char *column) { return user.number(QString::fromLatin1(column)) != 0; }

} // namespace

QString SecurityTitle() { return QGuiApplication::applicationDisplayName() + QStringLiteral(" - System security"); }

QString EncodePassword(const QString &Pass)
{
    if (Pass.trimmed().isEmpty())
        return {};
    initSodium();
    const QByteArray bytes = Pass.toUtf8();
    char out[crypto_pwhash_argon2id_STRBYTES];
    if (crypto_pwhash_argon2id_str(out, bytes.constData(), quint64(bytes.size()), PasswordOpsLimit,
                                   PasswordMemLimit) != 0)
        throw std::runtime_error("Out of memory while encoding the password.");
    return QString::fromLatin1(out);
}

bool VerifyPassword(const QString &code, const QString &Pass)
{
    if (Pass.trimmed().isEmpty() || !code.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)))
        return false;
    initSodium();
    const QByteArray hash = code.toLatin1();
    const QByteArray bytes = Pass.toUtf8();
    return crypto_pwhash_argon2id_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool LogIn(const QString &Pass)
{
    try {
        std::unique_ptr<Recordset> rs;
        QString err;
        if (!AppContext.Adapter->OpenData(rs, R"(select * from "user" order by ID)", err)) {
            Ui::get().message(QStringLiteral("O servidor esta fora de covertura."), Ui::Icon::Warning);
            return false;
        }
        Recordset &user = *rs;
        bool found = false;
        // The first operator in table order whose code belongs to the password logs in.
        for (user.moveFirst(); !user.eof(); user.moveNext()) {
            if (VerifyPassword(user.text(QStringLiteral("Pass")), Pass)) {
                found = true;
                break;
            }
        }
        if (!found) {
            refuse();
            return false;
        }

        AppContext.IsAdmin = right(user, "IsAdmin");
        const qint32 id = toInt32(user.number(QStringLiteral("ID")));
        const auto identity = [&] {
            AppContext.UserName = user.text(QStringLiteral("Name"));
            AppContext.UserID = id;
            AppContext.DefaultWhID = toInt32(user.number(QStringLiteral("DefaultWhID")));
            AppContext.AllowMultiWh = user.number(QStringLiteral("AllowMultiWh"));
        };

        if (id == 1 || AppContext.IsAdmin) {
            // Administrators hold every right whatever the row says, and are never routed to
            // the sale screen: IsCaixer is not read.
            identity();
            AppContext.IsAdmin = true;
            AppContext.CanEditItemPrice = true;
            AppContext.CanEditInvoicePrice = true;
            AppContext.CanMakeInvoice = true;
            AppContext.CanMakeExpense = true;
            AppContext.CanConfigure = true;
            AppContext.CanEditItemInfo = true;
            AppContext.ViewSalesFromDateToDate = true;
            AppContext.CanAddNewItem = true;
            AppContext.CanAddNewAccount = true;
            AppContext.UnlimitedDiscount = true;
            AppContext.CanConfirmOfficeInvoice = true;
            return true;
        }

        if (user.flag(QStringLiteral("Enabled"))) {
            identity();
            AppContext.CanEditItemPrice = right(user, "CanEditItemPrice");
            AppContext.CanEditInvoicePrice = right(user, "CanEditInvoicePrice");
            AppContext.CanMakeInvoice = right(user, "CanMakeInvoice");
            AppContext.CanMakeExpense = right(user, "CanMakeExpense");
            AppContext.CanConfigure = right(user, "CanConfigure");
            AppContext.CanEditItemInfo = right(user, "CanEditItemInfo");
            AppContext.ViewSalesFromDateToDate = right(user, "ViewSalesFromDateToDate");
            AppContext.CanAddNewItem = right(user, "CanAddNewtem");
            AppContext.CanAddNewAccount = right(user, "CanAddNewAccount");
            // the unlimited discount goes with the right to give discounts at all
            AppContext.UnlimitedDiscount = AppContext.CanEditInvoicePrice && right(user, "UnlimitedDiscount");
            AppContext.CanConfirmOfficeInvoice = right(user, "CanConfirmOfficeInvoice");
            AppContext.IsCaixer = right(user, "IsCaixer");
            return true;
        }

        Ui::get().message(QStringLiteral("This account has been disabled...\r\n"
                                         "Please contact your system administrator to resolve this situation.\r\n"
                                         "Thank you!"),
                          Ui::Icon::Warning, SecurityTitle());
        return false;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        return false;
    }
}
