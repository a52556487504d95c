#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

class Adapter;

/// Work factor of the stored password hashes (Argon2id, 19 MiB and two passes, the usual
/// minimum for password storage today). A login checks one hash (the lookup key finds the
/// operator), so it stays well under half a second however many operators the shop has.
inline constexpr unsigned long long PasswordOpsLimit = 2;
inline constexpr size_t PasswordMemLimit = 19 * 1024 * 1024;

/// The code stored in [User].Pass for a password: "" for a blank password (nobody logs in with
/// it), otherwise a salted Argon2id hash string. The same password gives a different code each
/// time; VerifyPassword tells whether a code belongs to a password.
[[nodiscard]] QString EncodePassword(const QString &Pass);

/// True when `code` is a hash made by EncodePassword from `Pass`. A blank password, an empty
/// code or anything that is not such a hash never matches.
[[nodiscard]] bool VerifyPassword(const QString &code, const QString &Pass);

/// True when a stored code was made with weaker limits than today's; the login then stores a
/// new one.
[[nodiscard]] bool PasswordNeedsRehash(const QString &code);

/// The login key cannot be read; the message names the file, never its content.
class LoginKeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The key of the operators' password lookup, from the file Settings::loginKeyFile() names
/// (at least 32 characters; `openssl rand -hex 32` makes one). @throw LoginKeyError
[[nodiscard]] QByteArray ReadLoginKey();
/// The same from a given file. @throw LoginKeyError
[[nodiscard]] QByteArray ReadLoginKey(const QString &path);

/// [User].PassKey for a password: HMAC-SHA-256 of the password keyed with the login key, in
/// lower-case hex; "" for a blank password. Without the key it tells nothing about the password.
/// @throw LoginKeyError
[[nodiscard]] QString PasswordLookupKey(const QString &Pass);
/// The same with a key already read.
[[nodiscard]] QString PasswordLookupKey(const QString &Pass, const QByteArray &key);

/// Why the login box could not take this password ("" when it can): the box drops the
/// apostrophe, and no box holds a control character.
[[nodiscard]] QString PasswordTypingRefusal(const QString &Pass);

/// True when an operator other than `exceptUserId` already holds this password.
/// @throw DbError, LoginKeyError
[[nodiscard]] bool PasswordTaken(Adapter &adapter, const QString &Pass, qint32 exceptUserId);

/// How a login ended.
enum class LogInOutcome {
    LoggedIn,
    Refused,     ///< no operator holds the password
    Disabled,    ///< its account is disabled
    Shared,      ///< more than one operator holds it (set before passwords had to differ)
    Unavailable, ///< the server or the login key could not be read
};

/// Looks the typed password up among the operators and, on success, copies the operator's
/// identity and rights into AppContext. Shows the refusal, disabled-account, shared-password or
/// server message itself in the other cases. Only one operator may hold a password: when two
/// do, neither logs in with it until an administrator resets it.
LogInOutcome LogInOperator(const QString &Pass);

/// LogInOperator(Pass) == LogInOutcome::LoggedIn.
bool LogIn(const QString &Pass);

/// Title of the refusal box: the application's title and " - System security".
[[nodiscard]] QString SecurityTitle();
