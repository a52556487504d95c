#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <memory>
#include <stdexcept>

class Recordset;
class Sql;
class Transaction;
struct evp_pkey_st;

/// A signing key that cannot be used: the text says why, for the person at the screen.
class SigningError : public std::runtime_error {
public:
    explicit SigningError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// Signs the shop's documents the way the tax authority checks them: RSA with SHA-1 (PKCS#1
/// v1.5) over "InvoiceDate;SystemEntryDate;InvoiceNo;GrossTotal;PreviousHash", base64. Each
/// document chains on the signature of the one before it in its series, so a document changed
/// after the fact no longer verifies. The private key is a PEM file outside the database, named
/// by the workstation setting Signing/KeyFile (default: signing-key.pem in the program folder),
/// readable only by the program's user; Signing/KeyVersion is stored beside every signature
/// (default "1").
class DocumentSigner {
public:
    /// Which table a document lives in: invoices, returns and credit notes, or proformas.
    enum class Kind { Invoice, Proforma };

    /// The key file when Signing/KeyFile is not set: in the program folder.
    static constexpr const char *DefaultKeyFile = "signing-key.pem";
    /// The key file the workstation signs with.
    [[nodiscard]] static QString keyFileSetting();
    /// The workstation's signer: the key file is read and parsed once, and again when the setting
    /// or the file changes. @throw SigningError when the key is not set or cannot be used
    [[nodiscard]] static DocumentSigner fromSettings();
    /// A signer (private key) or checker (public key) from a PEM file. @throw SigningError
    [[nodiscard]] static DocumentSigner fromFile(const QString &path, const QString &keyVersion = QStringLiteral("1"));
    /// The same from PEM text. @throw SigningError
    [[nodiscard]] static DocumentSigner fromPem(const QByteArray &pem, const QString &keyVersion = QStringLiteral("1"));

    [[nodiscard]] bool canSign() const { return m_private; }
    [[nodiscard]] const QString &keyVersion() const { return m_version; }

    /// The base64 signature of `message`. @throw SigningError
    [[nodiscard]] QString sign(const QByteArray &message) const;
    /// Whether `signature` (base64) is this key's signature of `message`.
    [[nodiscard]] bool verify(const QByteArray &message, const QString &signature) const;

    /// The text a document's signature covers: "2026-05-18;2026-05-18T11:22:19;FT 2026/1;53.00;"
    /// for the first of its series, the previous document's signature at the end otherwise.
    [[nodiscard]] static QByteArray message(const QDate &invoiceDate, const QDateTime &systemEntry,
                                            const QString &invoiceNo, const Decimal &grossTotal,
                                            const QString &previousHash);
    /// The four characters of a signature that printed documents carry: positions 1, 11, 21, 31.
    [[nodiscard]] static QString printedMark(const QString &hash);

    /// Signs document `id` inside the posting `t`, under its series' lock, and stores the
    /// signature with the key's version. False when the transaction failed on the way (it has
    /// rolled back and raised Faileur). @throw SigningError when the key cannot sign
    bool signDocument(Transaction &t, Kind kind, qint32 id) const;
    /// The statement that stores document `id`'s signature, made over the current row of
    /// `toSign` (DocumentToSign's columns). @throw SigningError when the key cannot sign
    [[nodiscard]] Sql signatureStatement(Kind kind, qint32 id, const Recordset &toSign) const;

private:
    std::shared_ptr<evp_pkey_st> m_key;
    bool m_private = false;
    QString m_version;
};
