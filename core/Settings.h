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
inline constexpr const char *Exchange = "Exchange";
inline constexpr const char *Signing = "Signing";
inline constexpr const char *KeyFile = "KeyFile";       ///< PEM file of the documents' private key
inline constexpr const char *KeyVersion = "KeyVersion"; ///< stored beside each signature

/// Defaults that once were built into the program; a shop sets its own.
inline constexpr const char *DefaultDatabaseUser = "sa";
inline constexpr const char *DefaultDatabasePassword = "Tarvo1963";
inline constexpr const char *DefaultExchangePassword = "Belta1986";
inline constexpr const char *DefaultReceiptPort = "/dev/lp0";

[[nodiscard]] QString GetSetting(const QString &section, const QString &key, const QString &defaultValue = {});
void SaveSetting(const QString &section, const QString &key, const QVariant &value);

/// The database login: settings Database/User and Database/Password with their defaults.
[[nodiscard]] QString databaseUser();
[[nodiscard]] QString databasePassword();
/// The key of the exchange files.
[[nodiscard]] QString exchangePassword();

} // namespace Settings
