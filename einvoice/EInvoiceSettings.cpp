/*
 * Reads and writes the workstation's EInvoice section through Settings and reads the shop's NIF
 * and certificate number from Config. It turns both into the endpoint and the request signer.
 * loadShop must run before builder, since builder refuses an empty NIF.
 */
#include "EInvoiceSettings.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "Recordset.h"
#include "SaftExport.h"
#include "Settings.h"

namespace {

QString get(const char *key, const QString &defaultValue = {})
{
    return Settings::GetSetting(QString::fromLatin1(EInvoiceSettings::Section), QString::fromLatin1(key), defaultValue);
}

void put(const char *key, const QVariant &value)
{
    Settings::SaveSetting(QString::fromLatin1(EInvoiceSettings::Section), QString::fromLatin1(key), value);
}

// Any text that is not an integer, including an empty value, gives the default; a number out of
// range is clamped, so a BatchSize of 500 becomes 100 and -3 becomes 1.
int number(const char *key, int defaultValue, int least, int most)
{
    bool ok = false;
    const int v = get(key).trimmed().toInt(&ok);
    return ok ? std::clamp(v, least, most) : defaultValue;
}

} // namespace

EInvoiceSettings EInvoiceSettings::load()
{
    EInvoiceSettings s;
    s.url = get("Url").trimmed();
    s.user = get("User").trimmed();
    s.password = get("Password");
    s.taxpayerKeyFile = get("TaxpayerKeyFile").trimmed();
    s.softwareKeyFile = get("SoftwareKeyFile").trimmed();
    s.caFile = get("CaFile").trimmed();
    // A value stored blank also falls back to establishment 1, not only a missing key.
    s.establishment = get("Establishment", QStringLiteral("1")).trimmed();
    if (s.establishment.isEmpty())
        s.establishment = QStringLiteral("1");
    s.timeoutSeconds = number("TimeoutSeconds", 10, 1, 120);
    s.batchSize = number("BatchSize", 50, 1, 100);
    s.contingencyAfterSeconds = number("ContingencyAfterSeconds", 20, 0, 3600);
    // Only the exact value 0 turns the sender off; a missing key or any other value leaves it on.
    s.runSender = get("Sender", QStringLiteral("1")).trimmed() != QLatin1String("0");
    s.qrUrl = get("QrUrl", QString::fromLatin1(DefaultQrUrl)).trimmed();
    return s;
}

// Only the connection fields are written; timeout, batch size, contingency delay, Sender and QrUrl
// are left as stored.
void EInvoiceSettings::save() const
{
    put("Url", url.trimmed());
    put("User", user.trimmed());
    if (!password.isEmpty())
        put("Password", password);
    put("TaxpayerKeyFile", taxpayerKeyFile.trimmed());
    put("SoftwareKeyFile", softwareKeyFile.trimmed());
    put("CaFile", caFile.trimmed());
    put("Establishment", establishment.trimmed());
}

void EInvoiceSettings::loadShop()
{
    if (!AppContext.Adapter)
        throw DbError(QStringLiteral("No DB connection were found."));
    Recordset rs = AppContext.Adapter->query("select Contribuinte, CertificateNumber from Config where ID = 1");
    // With no Config row 1, the shop's fields keep their previous values and no error is raised.
    if (rs.recordCount() == 0)
        return;
    rs.moveFirst();
    taxpayer = taxId(rs.text(QStringLiteral("Contribuinte")));
    validationNumber = SaftExport::validationNumber(rs.text(QStringLiteral("CertificateNumber")));
}

AgtEndpoint EInvoiceSettings::endpoint() const
{
    AgtEndpoint e;
    e.baseUrl = QUrl(url.trimmed());
    e.user = user;
    e.password = password;
    // Seconds become milliseconds here, so the default of 10 gives a 10000 ms timeout.
    e.timeoutMs = timeoutSeconds * 1000;
    e.caFile = caFile;
    return e;
}

AgtSoftwareInfo EInvoiceSettings::software(const QString &validationNumber)
{
    const SaftSoftware s = SaftExport::software(SaftCompany{});
    // An empty certificate number is sent as 0.
    return {s.productId, s.productVersion, validationNumber.isEmpty() ? QStringLiteral("0") : validationNumber};
}

AgtRequestBuilder EInvoiceSettings::builder() const
{
    // The NIF is checked before any key file is read, and each key error is rethrown naming the
    // setting it came from.
    if (taxpayer.isEmpty())
        throw EInvoiceError(QStringLiteral("Configure o numero de contribuinte (NIF) da empresa antes de usar a "
                                           "facturacao electronica."));
    AgtKey taxpayerKey;
    AgtKey softwareKey;
    try {
        taxpayerKey = AgtKey::fromFile(taxpayerKeyFile);
    } catch (const EInvoiceError &e) {
        throw EInvoiceError(QStringLiteral("Chave do contribuinte (EInvoice/TaxpayerKeyFile): ") + e.message());
    }
    try {
        softwareKey = AgtKey::fromFile(softwareKeyFile);
    } catch (const EInvoiceError &e) {
        throw EInvoiceError(QStringLiteral("Chave do produtor do programa (EInvoice/SoftwareKeyFile): ") + e.message());
    }
    if (!taxpayerKey.isPrivate() || !softwareKey.isPrivate())
        throw EInvoiceError(QStringLiteral("As chaves da facturacao electronica tem de ser privadas."));
    return AgtRequestBuilder(taxpayer, taxpayerKey, softwareKey, software(validationNumber));
}

QString EInvoiceSettings::taxId(const QString &contribuinte)
{
    return SaftExport::taxRegistrationNumber(contribuinte);
}
