#include "EInvoiceTest.h"

#include <QFile>

namespace {

QByteArray fromBase64Url(const QByteArray &part)
{
    return QByteArray::fromBase64(part, QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

/// Checks a compact JWS with the openssl command line, not with the program's code: the
/// signature over "header.payload" with SHA-256 and the public key.
bool opensslVerifies(const QString &jws, const QString &publicKeyFile)
{
    QTemporaryDir dir;
    const QList<QByteArray> parts = jws.toLatin1().split('.');
    if (parts.size() != 3)
        return false;
    QFile input(dir.filePath(QStringLiteral("input")));
    QFile signature(dir.filePath(QStringLiteral("signature")));
    if (!input.open(QIODevice::WriteOnly) || !signature.open(QIODevice::WriteOnly))
        return false;
    input.write(parts[0] + '.' + parts[1]);
    signature.write(fromBase64Url(parts[2]));
    input.close();
    signature.close();
    QProcess p;
    p.start(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha256"), QStringLiteral("-verify"),
                                        publicKeyFile, QStringLiteral("-signature"), signature.fileName(), input.fileName()});
    p.waitForFinished();
    return p.exitCode() == 0 && p.readAllStandardOutput().contains("Verified OK");
}

} // namespace

class AgtJwsTest : public StandInTest {};

TEST_F(AgtJwsTest, EachKindOfSignatureVerifiesWithOpensslOverTheFieldsTheServiceNamesInTheirOrder)
{
    const TestKeys &k = TestKeys::get();
    const AgtRequestBuilder b = builder();
    const AgtJson request = b.registerInvoices({invoice(QStringLiteral("26S0001"), 1).toJson()});
    const AgtJson document = request["documents"].at(0);
    const struct {
        const char *kind;
        QString jws;
        QString key;
        QByteArray payload;
    } cases[] = {
        {"software", request["softwareInfo"]["jwsSoftwareSignature"].string(), k.software,
         R"({"productId":"Tillbook","productVersion":"1.0.0","softwareValidationNumber":"0"})"},
        {"request", request["jwsSignature"].string(), k.taxpayer,
         R"({"schemaVersion":"1.0","submissionUUID":")" + request["submissionUUID"].string().toLatin1()
             + R"(","taxRegistrationNumber":"5000000010","submissionTimeStamp":")"
             + request["submissionTimeStamp"].string().toLatin1() + R"(","numberOfEntries":1})"},
        {"document", document["jwsDocumentSignature"].string(), k.taxpayer,
         R"({"documentNo":"FT 26S0001/1","taxRegistrationNumber":"5000000010","documentType":"FT","documentDate":")"
             + QDate::currentDate().toString(Qt::ISODate).toLatin1()
             + R"(","customerTaxID":"999999999","customerCountry":"AO","companyName":"Consumidor final",)"
               R"("documentTotals":{"taxPayable":43.40,"netTotal":310.00,"grossTotal":353.40}})"},
    };
    for (const auto &c : cases) {
        const QList<QByteArray> parts = c.jws.toLatin1().split('.');
        ASSERT_EQ(parts.size(), 3) << c.kind;
        EXPECT_EQ(fromBase64Url(parts[0]), QByteArray(R"({"alg":"RS256","typ":"JOSE"})")) << c.kind;
        EXPECT_EQ(fromBase64Url(parts[1]), c.payload) << c.kind;
        EXPECT_FALSE(parts[2].contains('=') || parts[2].contains('+') || parts[2].contains('/')) << c.kind;
        EXPECT_TRUE(opensslVerifies(c.jws, TestKeys::publicFile(c.key))) << c.kind;
        EXPECT_FALSE(opensslVerifies(c.jws, TestKeys::publicFile(k.otherTaxpayer))) << c.kind;
    }
}

TEST_F(AgtJwsTest, AChangedPayloadOrAnotherKeyDoesNotVerify)
{
    const AgtJson payload = AgtJson::object().set(QStringLiteral("documentNo"), "FT 26S0001/1");
    const QString jws = AgtJws::sign(payload, taxpayerKey);
    const AgtKey pub = AgtKey::fromFile(TestKeys::publicFile(TestKeys::get().taxpayer));
    const AgtJws::Verified good = AgtJws::verify(jws, pub);
    ASSERT_TRUE(good.ok) << good.error.toStdString();
    EXPECT_EQ(good.payload, payload);

    const QList<QByteArray> parts = jws.toLatin1().split('.');
    const QByteArray otherPayload = AgtJws::base64Url(R"({"documentNo":"FT 26S0001/2"})");
    const QString tampered[] = {
        QString::fromLatin1(parts[0] + '.' + otherPayload + '.' + parts[2]),
        QString::fromLatin1(parts[0] + '.' + parts[1]),
        QString::fromLatin1(AgtJws::base64Url(R"({"alg":"none"})") + '.' + parts[1] + '.' + parts[2]),
        QStringLiteral("not a jws"),
    };
    for (const QString &t : tampered)
        EXPECT_FALSE(AgtJws::verify(t, pub).ok) << t.toStdString();
    EXPECT_FALSE(AgtJws::verify(jws, AgtKey::fromFile(TestKeys::publicFile(TestKeys::get().otherTaxpayer))).ok);
}

TEST_F(AgtJwsTest, KeysUnder2048BitsOrNotRsaPemAreRefusedAndAPublicKeyCannotSign)
{
    QTemporaryDir dir;
    QFile junk(dir.filePath(QStringLiteral("junk.pem")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("-----BEGIN PRIVATE KEY-----\nnot a key\n-----END PRIVATE KEY-----\n");
    junk.close();
    for (const QString &file : {TestKeys::get().shortKey, junk.fileName(), dir.filePath(QStringLiteral("missing.pem"))})
        EXPECT_THROW((void)AgtKey::fromFile(file), EInvoiceError) << file.toStdString();

    const AgtKey pub = AgtKey::fromFile(TestKeys::publicFile(TestKeys::get().taxpayer));
    EXPECT_FALSE(pub.isPrivate());
    EXPECT_GE(pub.bits(), 2048);
    EXPECT_THROW((void)AgtJws::sign(AgtJson::object(), pub), EInvoiceError);
}
