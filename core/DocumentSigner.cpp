/*
 * Loads an RSA key from PEM and signs or verifies a document's chained text with SHA-1, giving
 * base64. fromSettings resolves the key file, keeps the parsed key in a mutex-guarded cache keyed
 * by path, version, size and file times, and refuses keys that cannot sign. signDocument asks the
 * server for the fields to sign through DocumentToSign, builds the message, signs it and calls
 * StoreDocumentSignature inside the caller's transaction. A signer copied out of the cache shares
 * the OpenSSL key through a shared_ptr, which frees it when the last copy goes.
 */
#include "DocumentSigner.h"

#include "DbError.h"
#include "ProgramFolder.h"
#include "Recordset.h"
#include "Settings.h"
#include "Sql.h"
#include "Transaction.h"

#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <optional>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace {

// Signatures are stored in varchar(172): base64 of 128 bytes, a key of at most 1024 bits.
constexpr int MaxSignatureBytes = 128;

const QString NotSaved = QStringLiteral(" O documento nao foi gravado.");

struct BioFree {
    void operator()(BIO *b) const { BIO_free(b); }
};
struct MdCtxFree {
    void operator()(EVP_MD_CTX *c) const { EVP_MD_CTX_free(c); }
};

} // namespace

QString DocumentSigner::keyFileSetting()
{
    const QString path = Settings::GetSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyFile));
    // A blank or whitespace-only setting falls back to signing-key.pem in the program folder.
    return path.trimmed().isEmpty() ? ProgramFile(QString::fromLatin1(DefaultKeyFile)) : path;
}

DocumentSigner DocumentSigner::fromSettings()
{
    const QString path = keyFileSetting();
    const QFileInfo file(path);
    // Checking that the file exists first gives a message that names the missing setting instead
    // of a read error.
    if (!file.exists())
        throw SigningError(QStringLiteral("A chave de assinatura dos documentos nao esta configurada: falta o ficheiro %1 "
                                          "(definicao Signing/KeyFile).")
                               .arg(path)
                           + NotSaved);
    const QString version =
        Settings::GetSetting(QString::fromLatin1(Settings::Signing), QString::fromLatin1(Settings::KeyVersion), QStringLiteral("1"));

    // Every sale is signed: the key is read and parsed once, and again only when the setting or
    // the file changes (a file replaced, rewritten or made unreadable has a new change time).
    struct Loaded {
        QString path;
        QString version;
        qint64 size = -1;
        QDateTime modified;
        QDateTime changed;
        std::optional<DocumentSigner> signer;
    };
    static QMutex mutex;
    static Loaded loaded;
    const qint64 size = file.size();
    const QDateTime modified = file.lastModified();
    const QDateTime changed = file.metadataChangeTime();
    {
        QMutexLocker lock(&mutex);
        // A cached signer is reused only when all five fields match; any change to the file's size
        // or times reloads it.
        if (loaded.signer && loaded.path == path && loaded.version == version && loaded.size == size
            && loaded.modified == modified && loaded.changed == changed)
            return *loaded.signer;
    }
    // The file is parsed outside the lock, so a slow read does not block other threads on the
    // cache check.
    DocumentSigner s = fromFile(path, version);
    // Only a private key is cached, so a public-key file fails again on every call.
    if (!s.canSign())
        throw SigningError(QStringLiteral("O ficheiro %1 nao tem uma chave privada de assinatura.").arg(path) + NotSaved);
    QMutexLocker lock(&mutex);
    loaded = {path, version, size, modified, changed, s};
    return s;
}

DocumentSigner DocumentSigner::fromFile(const QString &path, const QString &keyVersion)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw SigningError(QStringLiteral("Nao foi possivel ler a chave de assinatura %1 (%2).").arg(path, f.errorString()) + NotSaved);
    return fromPem(f.readAll(), keyVersion);
}

DocumentSigner DocumentSigner::fromPem(const QByteArray &pem, const QString &keyVersion)
{
    DocumentSigner s;
    // A blank or whitespace-only version becomes "1".
    s.m_version = keyVersion.trimmed().isEmpty() ? QStringLiteral("1") : keyVersion.trimmed();
    std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(pem.constData(), int(pem.size())));
    EVP_PKEY *key = bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    s.m_private = key != nullptr;
    if (!key) {
        // The private-key attempt has consumed the buffer, so the public-key attempt reads from a
        // fresh one.
        bio.reset(BIO_new_mem_buf(pem.constData(), int(pem.size())));
        key = bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr;
    }
    if (!key)
        throw SigningError(QStringLiteral("A chave de assinatura nao e uma chave RSA em formato PEM.") + NotSaved);
    // The key is owned before the checks below, so their exception still frees it.
    s.m_key.reset(key, EVP_PKEY_free);
    // For RSA the size is the modulus in bytes: a 1024-bit key gives 128 and passes, a 2048-bit
    // key gives 256 and is refused.
    if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA || EVP_PKEY_get_size(key) > MaxSignatureBytes)
        throw SigningError(QStringLiteral("A chave de assinatura tem de ser RSA de 1024 bits.") + NotSaved);
    return s;
}

QString DocumentSigner::sign(const QByteArray &message) const
{
    if (!m_private)
        throw SigningError(QStringLiteral("A chave de assinatura nao e privada.") + NotSaved);
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    // The buffer is sized to the key, and length goes in as its capacity and comes back as the
    // bytes written; those are then kept and base64-encoded.
    QByteArray out(EVP_PKEY_get_size(m_key.get()), '\0');
    size_t length = size_t(out.size());
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, EVP_sha1(), nullptr, m_key.get()) != 1
        || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &length,
                          reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size())) != 1)
        throw SigningError(QStringLiteral("Nao foi possivel assinar o documento.") + NotSaved);
    out.truncate(int(length));
    return QString::fromLatin1(out.toBase64());
}

bool DocumentSigner::verify(const QByteArray &message, const QString &signature) const
{
    const QByteArray::FromBase64Result raw =
        QByteArray::fromBase64Encoding(signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // Malformed base64 or an empty signature fails at once, without calling OpenSSL.
    if (!raw || raw.decoded.isEmpty())
        return false;
    std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
    return ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, EVP_sha1(), nullptr, m_key.get()) == 1
           && EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char *>(raw.decoded.constData()),
                               size_t(raw.decoded.size()), reinterpret_cast<const unsigned char *>(message.constData()),
                               size_t(message.size())) == 1;
}

QByteArray DocumentSigner::message(const QDate &invoiceDate, const QDateTime &systemEntry, const QString &invoiceNo,
                                   const Decimal &grossTotal, const QString &previousHash)
{
    const QString text = invoiceDate.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char(';')
                         + systemEntry.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char(';') + invoiceNo
                         + QLatin1Char(';') + grossTotal.toFixed(2) + QLatin1Char(';') + previousHash;
    return text.toUtf8();
}

QString DocumentSigner::printedMark(const QString &hash)
{
    QString mark;
    // The mark takes the 1st, 11th, 21st and 31st characters; a hash of 25 characters gives only
    // three.
    for (int position : {1, 11, 21, 31})
        if (position <= hash.size())
            mark += hash.at(position - 1);
    return mark;
}

bool DocumentSigner::signDocument(Transaction &t, Kind kind, qint32 id) const
{
    const QString code = kind == Kind::Invoice ? QStringLiteral("H") : QStringLiteral("P");
    Recordset rs;
    try {
        // DocumentToSign is called with the same "H" or "P" code that the stored signature uses.
        rs = t.Query(Sql() << "select * from DocumentToSign(" << code << ", " << id << ")");
    } catch (const DbError &) {
        return false; // rolled back and reported
    }
    rs.moveFirst();
    t.ExecQuery(signatureStatement(kind, id, rs), false);
    // The result reflects the transaction's error state after the store, not just whether the
    // query ran.
    return !t.InError();
}

Sql DocumentSigner::signatureStatement(Kind kind, qint32 id, const Recordset &toSign) const
{
    const QString code = kind == Kind::Invoice ? QStringLiteral("H") : QStringLiteral("P");
    const QByteArray text = message(toSign.value(QStringLiteral("InvoiceDate")).toDate(),
                                    toSign.value(QStringLiteral("SystemEntryDate")).toDateTime(),
                                    toSign.text(QStringLiteral("InvoiceNo")), toSign.decimal(QStringLiteral("GrossTotal")),
                                    toSign.text(QStringLiteral("PreviousHash")));
    // sign throws SigningError before any statement is built when the key is public-only.
    return Sql() << "call StoreDocumentSignature(" << code << ", " << id << ", " << sign(text) << ", " << m_version << ")";
}
