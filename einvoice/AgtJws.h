#pragma once

#include "AgtJson.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <stdexcept>

struct evp_pkey_st;

/// Something of the electronic invoicing that cannot go on: the text says why, in the shop's
/// words, and never holds a credential or a key.
class EInvoiceError : public std::runtime_error {
public:
    explicit EInvoiceError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};

/// An RSA key of at least 2048 bits from a PEM file: private (signs) or public (verifies).
/// The key stays in memory only; nothing of it is ever written to a message.
class AgtKey {
public:
    static constexpr int MinimumBits = 2048;

    /// @throw EInvoiceError when the file cannot be read or holds no RSA key of 2048 bits or more
    [[nodiscard]] static AgtKey fromFile(const QString &path);
    /// @throw EInvoiceError
    [[nodiscard]] static AgtKey fromPem(const QByteArray &pem);

    [[nodiscard]] bool isValid() const { return bool(m_key); }
    [[nodiscard]] bool isPrivate() const { return m_private; }
    [[nodiscard]] int bits() const;
    /// The public half in PEM ("-----BEGIN PUBLIC KEY-----").
    [[nodiscard]] QByteArray publicPem() const;

    /// RSASSA-PKCS1-v1_5 with SHA-256 over `data`. @throw EInvoiceError when this key is public
    [[nodiscard]] QByteArray signSha256(const QByteArray &data) const;
    [[nodiscard]] bool verifySha256(const QByteArray &data, const QByteArray &signature) const;

private:
    std::shared_ptr<evp_pkey_st> m_key;
    bool m_private = false;
};

/// JSON Web Signatures as the service takes them: compact serialisation, RS256, over the
/// canonical (compact) JSON of the signed fields.
namespace AgtJws {

/// The protected header every signature carries.
[[nodiscard]] AgtJson header();

/// "header.payload.signature", each part base64url without padding. @throw EInvoiceError
[[nodiscard]] QString sign(const AgtJson &payload, const AgtKey &key);

/// A compact JWS checked against a public key.
struct Verified {
    bool ok = false;
    AgtJson payload; ///< when ok: the signed fields
    QString error;   ///< when not ok: why
};
[[nodiscard]] Verified verify(const QString &jws, const AgtKey &key);

/// Base64url without padding, as JWS writes its parts.
[[nodiscard]] QByteArray base64Url(const QByteArray &data);

} // namespace AgtJws
