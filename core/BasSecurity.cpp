/*
 * Hashes and checks operator passwords with libsodium's Argon2id, derives an HMAC-SHA256 lookup
 * key from a password and the login key file, and logs an operator in by filling AppContext. Login
 * first computes the lookup key. It then selects the row holding that key, together with older
 * rows that have a hash but no key, verifies each hash, and accepts exactly one match only. The
 * matching row is brought up to the current hashing limits and given its key, and its rights are
 * copied into AppContext. Results and refusals are shown through Ui, and LogIn reduces them to
 * true or false.
 */
#include "BasSecurity.h"

#include "Adapter.h"
#include "AppContext.h"
#include "BasMain.h"
#include "DbError.h"
#include "Settings.h"
#include "Ui.h"

#include <QFile>
#include <QGuiApplication>
#include <sodium.h>
#include <vector>

namespace {

void initSodium()
{
    // sodium_init runs once per process. It returns 0 or 1 on success and -1 on failure, and after
    // a failure every later call throws again.
    static const bool ready = sodium_init() >= 0;
    if (!ready)
        throw std::runtime_error("The password library could not start.");
}

void refuse()
{
    Ui::get().message(QStringLiteral("Invalid user.\r\nPemission denied."), Ui::Icon::Error, SecurityTitle());
}

// Any nonzero number in the column grants the right.
bool right(const Recordset &user, const char *column) { return user.number(QString::fromLatin1(column)) != 0; }

/// Shortest key file accepted: 32 characters, the hex of 16 random bytes at the very least.
constexpr qsizetype MinLoginKeyLength = 32;

/// Brings a row whose password was set before today's rules up to date, now that its password
/// is known: today's hash limits and the lookup key. A failure only postpones it to the next
/// login.
void refreshStoredCode(const Recordset &user, const QString &Pass, const QString &lookupKey)
{
    const QString code = user.text(QStringLiteral("Pass"));
    const bool keyed = user.text(QStringLiteral("PassKey")) == lookupKey;
    // Nothing needs writing when the stored key already matches and the hash meets today's limits.
    if (keyed && !PasswordNeedsRehash(code))
        return;
    try {
        Sql q;
        // The condition on the old Pass keeps the update from overwriting a password that was
        // changed after the row was read.
        q << R"(update "user" set Pass = )" << EncodePassword(Pass) << ", PassKey = " << lookupKey
          << " where ID = " << qint32(user.number(QStringLiteral("ID"))) << " and Pass = " << code;
        AppContext.Adapter->execute(q);
    } catch (const std::exception &) {
    }
}

} // namespace

QString SecurityTitle() { return QGuiApplication::applicationDisplayName() + QStringLiteral(" - System security"); }

QString EncodePassword(const QString &Pass)
{
    // Passwords that are only whitespace encode to "", the stored form of a disabled account.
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
    // Only strings with the Argon2id prefix are checked, so "" and any other stored form never
    // verify.
    if (Pass.trimmed().isEmpty() || !code.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)))
        return false;
    initSodium();
    const QByteArray hash = code.toLatin1();
    const QByteArray bytes = Pass.toUtf8();
    return crypto_pwhash_argon2id_str_verify(hash.constData(), bytes.constData(), quint64(bytes.size())) == 0;
}

bool PasswordNeedsRehash(const QString &code)
{
    if (!code.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX)))
        return false; // "" (disabled) and anything else is not a hash to renew
    initSodium();
    return crypto_pwhash_argon2id_str_needs_rehash(code.toLatin1().constData(), PasswordOpsLimit, PasswordMemLimit)
        != 0;
}

QByteArray ReadLoginKey() { return ReadLoginKey(Settings::loginKeyFile()); }

QByteArray ReadLoginKey(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LoginKeyError(QStringLiteral("The login key %1 cannot be read: %2").arg(path, file.errorString()).toStdString());
    // The key is trimmed before it is measured, so a trailing newline does not count toward the 32
    // characters.
    const QByteArray key = file.readAll().trimmed();
    if (key.size() < MinLoginKeyLength)
        throw LoginKeyError(QStringLiteral("The login key %1 is too short (it needs %2 characters or more).")
                                .arg(path)
                                .arg(MinLoginKeyLength)
                                .toStdString());
    return key;
}

QString PasswordLookupKey(const QString &Pass)
{
    if (Pass.trimmed().isEmpty())
        return {};
    // The blank test comes first, so a blank password never needs the key file.
    return PasswordLookupKey(Pass, ReadLoginKey());
}

QString PasswordLookupKey(const QString &Pass, const QByteArray &key)
{
    if (Pass.trimmed().isEmpty())
        return {};
    initSodium();
    const QByteArray bytes = Pass.toUtf8();
    crypto_auth_hmacsha256_state state;
    unsigned char mac[crypto_auth_hmacsha256_BYTES];
    // The key file's trimmed bytes key the HMAC, and the 32-byte tag is returned as 64 lowercase
    // hex characters.
    crypto_auth_hmacsha256_init(&state, reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char *>(bytes.constData()),
                                  quint64(bytes.size()));
    crypto_auth_hmacsha256_final(&state, mac);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(mac), sizeof mac).toHex());
}

QString PasswordTypingRefusal(const QString &Pass)
{
    // An empty result means the password may be typed; apostrophes and control characters are
    // refused.
    if (Pass.contains(QLatin1Char('\'')))
        return QStringLiteral("You can not use the caracter <'> in the password.");
    for (const QChar c : Pass)
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("The password can not contain control characters.");
    return {};
}

bool PasswordTaken(Adapter &adapter, const QString &Pass, qint32 exceptUserId)
{
    const QString key = PasswordLookupKey(Pass);
    if (key.isEmpty())
        return false; // a blank password disables an account; any number of accounts may be so
    Sql q;
    // Candidates are rows with the same key and unkeyed rows with a non-blank hash, excluding
    // exceptUserId. Each unkeyed row costs one Argon2id check in the loop.
    q << R"(select Pass, PassKey from "user" where ID <> )" << exceptUserId << " and (PassKey = " << key
      << " or (PassKey is null and Pass <> ''))";
    Recordset rs = adapter.query(q);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        if (rs.text(QStringLiteral("PassKey")) == key || VerifyPassword(rs.text(QStringLiteral("Pass")), Pass))
            return true;
    return false;
}

LogInOutcome LogInOperator(const QString &Pass)
{
    try {
        QString lookupKey;
        try {
            // A key file that is missing or too short stops the login before any query, with its
            // own message.
            lookupKey = PasswordLookupKey(Pass);
        } catch (const LoginKeyError &e) {
            Ui::get().message(ErrorText(e), Ui::Icon::Error, SecurityTitle());
            return LogInOutcome::Unavailable;
        }
        // The operator the lookup key names, and the few whose passwords were set before there
        // was a key: their hashes are checked one by one until each logs in once.
        Sql q;
        q << R"(select * from "user" where PassKey = )" << lookupKey
          << " or (PassKey is null and Pass <> '') order by ID";
        std::unique_ptr<Recordset> rs;
        QString err;
        // OpenData has already shown the server's error box, and this warning follows it.
        if (!AppContext.Adapter->OpenData(rs, q, err)) {
            Ui::get().message(QStringLiteral("O servidor esta fora de covertura."), Ui::Icon::Warning);
            return LogInOutcome::Unavailable;
        }
        Recordset &user = *rs;
        std::vector<int> matches;
        // Every candidate is verified by its hash, keyed rows included, and all matches are
        // collected rather than only the first.
        for (user.moveFirst(); !user.eof(); user.moveNext())
            if (VerifyPassword(user.text(QStringLiteral("Pass")), Pass))
                matches.push_back(user.position());
        if (matches.empty()) {
            refuse();
            return LogInOutcome::Refused;
        }
        if (matches.size() > 1) {
            // Taking the first would hand one operator another's identity and rights.
            Ui::get().message(QStringLiteral("This password belongs to more than one operator.\r\n"
                                             "Please ask your system administrator to give each of them a new one."),
                              Ui::Icon::Error, SecurityTitle());
            return LogInOutcome::Shared;
        }
        // Moves the recordset back to the match before its fields are read.
        user.moveTo(matches.front());
        // Runs before the rights are read; its failures are swallowed, so they never block the
        // login.
        refreshStoredCode(user, Pass, lookupKey);

        // Written before the branch; for a disabled operator who is not an administrator it stays
        // false.
        AppContext.IsAdmin = right(user, "IsAdmin");
        const qint32 id = toInt32(user.number(QStringLiteral("ID")));
        // Shared by both successful branches, so a disabled account leaves the name, ID and
        // warehouse fields in AppContext untouched.
        const auto identity = [&] {
            AppContext.UserName = user.text(QStringLiteral("Name"));
            AppContext.UserID = id;
            AppContext.DefaultWhID = toInt32(user.number(QStringLiteral("DefaultWhID")));
            AppContext.AllowMultiWh = user.number(QStringLiteral("AllowMultiWh"));
        };

        // Operator ID 1 counts as an administrator whatever its IsAdmin column holds, and the
        // Enabled flag is checked only for other operators.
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
            return LogInOutcome::LoggedIn;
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
            return LogInOutcome::LoggedIn;
        }

        Ui::get().message(QStringLiteral("This account has been disabled...\r\n"
                                         "Please contact your system administrator to resolve this situation.\r\n"
                                         "Thank you!"),
                          Ui::Icon::Warning, SecurityTitle());
        return LogInOutcome::Disabled;
    } catch (const std::exception &e) {
        Ui::get().message(ErrorText(e), Ui::Icon::Error);
        return LogInOutcome::Unavailable;
    }
}

// True only for LoggedIn; every other outcome gives false.
bool LogIn(const QString &Pass) { return LogInOperator(Pass) == LogInOutcome::LoggedIn; }
