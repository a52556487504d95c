#pragma once

#include <QString>

/// Work factor of the stored password hashes (Argon2id). Chosen so that a login that checks
/// every one of a hundred operators stays well under a second on a shop workstation.
inline constexpr unsigned long long PasswordOpsLimit = 3;
inline constexpr size_t PasswordMemLimit = 2 * 1024 * 1024;

/// The code stored in [User].Pass for a password: "" for a blank password (nobody logs in with
/// it), otherwise a salted Argon2id hash string. The same password gives a different code each
/// time; VerifyPassword tells whether a code belongs to a password.
[[nodiscard]] QString EncodePassword(const QString &Pass);

/// True when `code` is a hash made by EncodePassword from `Pass`. A blank password, an empty
/// code or anything that is not such a hash never matches.
[[nodiscard]] bool VerifyPassword(const QString &code, const QString &Pass);

/// Looks the typed password up among the operators and, on success, copies the operator's
/// identity and rights into AppContext. Shows the refusal, disabled-account or server message
/// itself and returns false in those cases.
bool LogIn(const QString &Pass);

/// Title of the refusal box: the application's title and " - System security".
[[nodiscard]] QString SecurityTitle();
