#pragma once

#include "AgtClient.h"
#include "AgtRequest.h"

#include <QString>

/// How this workstation reaches the tax authority's electronic invoicing: the workstation
/// settings of section "EInvoice" (the service's address, the shop's login, the two keys as PEM
/// files outside the database) with the shop's NIF and certificate number from Config.
///
/// The password is kept in the settings file like the database's (make it readable by the
/// program's user only) and never appears in a message.
struct EInvoiceSettings {
    static constexpr const char *Section = "EInvoice";
    static constexpr const char *DefaultQrUrl = "https://portaldocontribuinte.minfin.gov.ao/consultar-fe";

    QString url;             ///< EInvoice/Url: the services' folder, https://.../sigt/fe/v1
    QString user;            ///< EInvoice/User
    QString password;        ///< EInvoice/Password
    QString taxpayerKeyFile; ///< EInvoice/TaxpayerKeyFile: the shop's private key, issued by the AGT
    QString softwareKeyFile; ///< EInvoice/SoftwareKeyFile: the producer's private key
    QString caFile;          ///< EInvoice/CaFile: extra certificates to trust (a test service)
    QString establishment = QStringLiteral("1"); ///< EInvoice/Establishment
    int timeoutSeconds = 10;         ///< EInvoice/TimeoutSeconds
    int batchSize = 50;              ///< EInvoice/BatchSize: documents per registarFactura
    int contingencyAfterSeconds = 20; ///< EInvoice/ContingencyAfterSeconds
    bool runSender = true;           ///< EInvoice/Sender: this workstation sends the queue
    QString qrUrl = QString::fromLatin1(DefaultQrUrl); ///< EInvoice/QrUrl: the consultation address

    // From the shop's database (Config).
    QString taxpayer;         ///< the shop's NIF, Config.Contribuinte without separators
    QString validationNumber; ///< the program's certificate number, "0" until it has one

    /// The workstation's settings (the database's part is left empty).
    [[nodiscard]] static EInvoiceSettings load();
    /// Writes the workstation's settings; an empty password leaves the stored one.
    void save() const;
    /// Fills the shop's NIF and certificate number from Config. @throw DbError
    void loadShop();

    /// Whether the shop registers documents from this workstation: an address is set.
    [[nodiscard]] bool configured() const { return !url.trimmed().isEmpty(); }
    [[nodiscard]] AgtEndpoint endpoint() const;
    /// The signer of this shop's requests. @throw EInvoiceError when a key cannot be used
    [[nodiscard]] AgtRequestBuilder builder() const;
    [[nodiscard]] static AgtSoftwareInfo software(const QString &validationNumber);
    /// The NIF as the service takes it: letters and digits only.
    [[nodiscard]] static QString taxId(const QString &contribuinte);
};
