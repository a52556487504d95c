#pragma once

#include <QString>
#include <QVariant>

/// Per-user settings of the application "Tillbk", by section and key.
namespace Settings {

inline constexpr const char *Application = "Tillbk";

// Sections and keys the program uses.
inline constexpr const char *PosInvoice = "POS_Invoice";
inline constexpr const char *DefPrinterName = "DEF_PRINTER_NAME"; ///< receipt printer, "_" = port
inline constexpr const char *Port = "PORT";                        ///< receipt port device
inline constexpr const char *Reports = "REPORTS";
inline constexpr const char *Path = "PATH";
inline constexpr const char *Server = "SERVER";
inline constexpr const char *Ip = "IP";
inline constexpr const char *Pos = "POS";
inline constexpr const char *WhId = "WHID";
inline constexpr const char *Database = "Database";
inline constexpr const char *User = "User";
inline constexpr const char *Password = "Password";
inline constexpr const char *ReportUser = "ReportUser";         ///< the login reports run under
inline constexpr const char *ReportPassword = "ReportPassword"; ///< its password ("" = Password's)
inline constexpr const char *Exchange = "Exchange";
inline constexpr const char *Signing = "Signing";
inline constexpr const char *KeyFile = "KeyFile";       ///< PEM file of the documents' private key
inline constexpr const char *KeyVersion = "KeyVersion"; ///< stored beside each signature
inline constexpr const char *Security = "Security";
inline constexpr const char *LoginKeyFile = "LoginKeyFile"; ///< key of the operators' password lookup
inline constexpr const char *FailedLogins = "FailedLogins"; ///< failed logins in a row, this workstation
inline constexpr const char *LastFailedLogin = "LastFailedLogin";

/// Defaults that once were built into the program; a shop sets its own.
inline constexpr const char *DefaultDatabaseUser = "sa";
inline constexpr const char *DefaultDatabasePassword = "Tarvo1963";
inline constexpr const char *DefaultReportUser = "tillbook_report";
inline constexpr const char *DefaultLoginKeyFile = "login-key"; ///< beside the program
inline constexpr const char *DefaultExchangePassword = "Belta1986";
inline constexpr const char *DefaultReceiptPort = "/dev/lp0";

[[nodiscard]] QString GetSetting(const QString &section, const QString &key, const QString &defaultValue = {});
/// Writes a setting. The settings file holds the database and exchange passwords, so it is
/// readable and writable by the workstation's own account only (mode 0600), from its creation on.
void SaveSetting(const QString &section, const QString &key, const QVariant &value);
/// The settings file, made private (0600) if it exists with wider rights; the program calls
/// this at start, before it reads a password from the file. False when it cannot be made so.
bool SecureSettingsFile();
/// Where the settings are kept.
[[nodiscard]] QString settingsFileName();

/// The database login: settings Database/User and Database/Password with their defaults.
[[nodiscard]] QString databaseUser();
[[nodiscard]] QString databasePassword();
/// The login reports run under: Database/ReportUser, and Database/ReportPassword or, when that
/// is not set, `databasePassword` (the workstations' password, which provisioning gives the
/// reports' login too unless told otherwise).
[[nodiscard]] QString reportUser();
[[nodiscard]] QString reportPassword(const QString &databasePassword);
/// The key of the exchange files.
[[nodiscard]] QString exchangePassword();
/// The file holding the key of the operators' password lookup (Security/LoginKeyFile, by
/// default "login-key" beside the program). Every workstation of a shop holds the same file.
[[nodiscard]] QString loginKeyFile();

} // namespace Settings
