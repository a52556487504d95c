/*
 * Loads RSA keys from PEM with OpenSSL, and makes and checks compact RS256 JSON Web Signatures
 * with them. AgtKey holds the OpenSSL key in a shared pointer released through EVP_PKEY_free, plus
 * a flag saying whether a private key was read; signing needs that flag. AgtJws::sign joins the
 * base64url header and payload, each taken from AgtJson::toCompact, and signs that ASCII text.
 * verify splits the same three parts, checks the header's alg and then the signature over the
 * first two parts as received, and only then parses the payload.
 */
#include "AgtJws.h"

#include <QFile>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Deleters for unique_ptr, so the memory BIO and the digest context are freed on every return and
// on every throw.
struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

// The base64url alphabet with no '=' padding, used both when encoding and when decoding the parts.
constexpr auto Base64UrlOptions = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

} // namespace

// An empty or whitespace-only path is refused before open is tried. A failure inside fromPem is
// rethrown with the path in front, e.g. "keys/a.pem: a chave tem de ser RSA de 2048 bits ou
// mais.".
AgtKey AgtKey::fromFile(const QString &path)
{
    QFile f(path);
    if (path.trimmed().isEmpty())
        throw EInvoiceError(QStringLiteral("Falta indicar o ficheiro da chave."));
    if (!f.open(QIODevice::ReadOnly))
        throw EInvoiceError(QStringLiteral("Nao foi possivel ler a chave %1 (%2).").arg(path, f.errorString()));
    try {
        return fromPem(f.readAll());
    } catch (const EInvoiceError &e) {
        throw EInvoiceError(QStringLiteral("%1: %2").arg(path, e.message()));
    }
}

// Reads the PEM first as a private key and, failing that, as a public key; m_private records which
// read worked, so signSha256 can refuse a public key. The second read needs a fresh BIO because
// the first read has already moved through the buffer.
AgtKey AgtKey::fromPem(const QByteArray &pem)
{
    AgtKey k;
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    k.m_private = key != nullptr;
    if (!key) {
        bio.reset(BIO_new_mem_buf(pem.constData(), int(pem.size())));
        key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    }
    if (!key)
        throw EInvoiceError(QStringLiteral("o ficheiro nao tem uma chave RSA em formato PEM."));
    // m_key takes ownership before the type and size check, so when the check below throws and
    // discards k, the key is still freed.
    k.m_key.reset(key, EVP_PKEY_free);
    // Rejects keys that are not RSA and RSA keys under MinimumBits: a 1024-bit key throws, while
    // 2048 and 4096 pass.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_bits(key) < MinimumBits)
        throw EInvoiceError(QStringLiteral("a chave tem de ser RSA de %1 bits ou mais.").arg(MinimumBits));
    return k;
}

// 0 for a default-constructed AgtKey, which holds no key.
int AgtKey::bits() const { return m_key ? EVP_PKEY_get_bits(m_key.get()) : 0; }

// Writes the public half of either kind of key into a memory BIO and copies the bytes out; an
// empty result means there is no key or the write failed. The copy must happen before bio is freed
// on return, because data points into the BIO's own buffer.
QByteArray AgtKey::publicPem() const
{
    if (!m_key)
        return {};
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), m_key.get()) != 1)
        return {};
    char *data = nullptr;
    const long n = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(n));
}

// The output is sized to EVP_PKEY_get_size, the largest signature this key gives (256 bytes for
// 2048 bits), and is then truncated to the length EVP_DigestSign reports. Every OpenSSL failure
// becomes the same EInvoiceError, without OpenSSL's own error text.
QByteArray AgtKey::signSha256(const QByteArray &data) const
{
    if (!m_key || !m_private)
        throw EInvoiceError(QStringLiteral("A chave de assinatura nao e privada."));
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    QByteArray out(EVP_PKEY_get_size(m_key.get()), '\0');
    size_t length = size_t(out.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                          reinterpret_cast<const unsigned char *>(data.constData()), size_t(data.size())) != 1)
        throw EInvoiceError(QStringLiteral("Nao foi possivel assinar com a chave."));
    out.truncate(qsizetype(length));
    return out;
}

// Returns false instead of throwing for a missing key, an empty signature or any OpenSSL failure,
// so a wrong signature and a failed context look the same to callers. A private key verifies as
// well, through its public half.
bool AgtKey::verifySha256(const QByteArray &data, const QByteArray &signature) const
{
    if (!m_key || signature.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha256(), nullptr, m_key.get()) == 1
           && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(signature.constData()),
                               size_t(signature.size()), reinterpret_cast<const unsigned char *>(data.constData()),
                               size_t(data.size())) == 1;
}

namespace AgtJws {

// The members go alg then typ in this order, which fixes the bytes of every first part:
// {"alg":"RS256","typ":"JOSE"}.
AgtJson header()
{
    return AgtJson::object().set(QStringLiteral("alg"), "RS256").set(QStringLiteral("typ"), "JOSE");
}

QByteArray base64Url(const QByteArray &data) { return data.toBase64(Base64UrlOptions); }

// The signing input is the ASCII text "base64url(header).base64url(payload)", and the signature
// over it becomes the third part. All three parts are base64url, so fromLatin1 changes nothing.
// signSha256 throws when the key is public.
QString sign(const AgtJson &payload, const AgtKey &key)
{
    const QByteArray input = base64Url(header().toCompact()) + '.' + base64Url(payload.toCompact());
    return QString::fromLatin1(input + '.' + base64Url(key.signSha256(input)));
}

// The checks run in this order: three non-empty parts, strict decoding, a header naming RS256, the
// signature, and last the payload, so an unverified body is never parsed. The first check that
// fails sets error and leaves ok false.
Verified verify(const QString &jws, const AgtKey &key)
{
    Verified v;
    const QList<QByteArray> parts = jws.toLatin1().split('.');
    if (parts.size() != 3 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty()) {
        v.error = QStringLiteral("assinatura JWS mal formada");
        return v;
    }
    // Aborting on decoding errors makes any character outside the alphabet fail the whole part
    // instead of being skipped.
    const auto decode = [](const QByteArray &part) {
        return QByteArray::fromBase64Encoding(part, Base64UrlOptions | QByteArray::AbortOnBase64DecodingErrors);
    };
    const auto head = decode(parts[0]);
    const auto body = decode(parts[1]);
    const auto signature = decode(parts[2]);
    if (!head || !body || !signature) {
        v.error = QStringLiteral("assinatura JWS mal formada");
        return v;
    }
    const std::optional<AgtJson> h = AgtJson::parse(head.decoded);
    if (!h || (*h)["alg"].string() != QLatin1String("RS256")) {
        v.error = QStringLiteral("a assinatura nao e RS256");
        return v;
    }
    // The signature is checked over the first two parts exactly as received, not re-encoded from
    // the parsed header, so the signer's own bytes are what count.
    if (!key.verifySha256(parts[0] + '.' + parts[1], signature.decoded)) {
        v.error = QStringLiteral("a assinatura nao confere com a chave publica");
        return v;
    }
    // parse writes its own reason into v.error; the fixed text is used only when the payload
    // parsed but is not an object.
    std::optional<AgtJson> payload = AgtJson::parse(body.decoded, &v.error);
    if (!payload || !payload->isObject()) {
        if (v.error.isEmpty())
            v.error = QStringLiteral("o conteudo assinado nao e um objecto JSON");
        return v;
    }
    v.payload = std::move(*payload);
    v.ok = true;
    return v;
}

} // namespace AgtJws
