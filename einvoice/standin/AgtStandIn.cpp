/*
 * Answers the AGT e-invoice calls over HTTP on this machine and picks the service from the last
 * path segment. Each request goes through the same steps in order: an optional forced fault, POST
 * only, Basic login against the added taxpayers, a JSON object body, and the envelope checks that
 * also find the signing key. Only then does the named service run. Registered documents wait in
 * m_pending under a request id, and a timer checks them after m_processingMs; until then getStatus
 * answers code 8. Series, registered documents and the two counters are written to the state file
 * after changes and read back by setStateFile.
 */
#include "AgtStandIn.h"

#include "AgtDocument.h"
#include "AgtRequest.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTimer>
#include <QUuid>

namespace {

/// Documents whose lines take money back: credits, not debits.
bool isCreditDocument(const QString &type) { return type == QLatin1String("NC"); }

// registerInvoices refuses a batch with no documents or with more than this many, with E08.
constexpr int MaxDocumentsPerRequest = 100;

/// "FT 26S0001/17" -> type, series, number.
struct DocumentNumber {
    QString type;
    QString series;
    qint64 number = 0;
};
// The number must start with 1 to 9 and have at most ten digits, so it fits in qint64; "FT
// 26S0001/17" gives FT, 26S0001 and 17. "FT 26S0001/017" does not match and gives nullopt.
std::optional<DocumentNumber> splitNumber(const QString &documentNo)
{
    static const QRegularExpression form(QStringLiteral("^([A-Z]{2}) (\\S+)/([1-9][0-9]{0,9})$"));
    const QRegularExpressionMatch m = form.match(documentNo);
    if (!m.hasMatch())
        return std::nullopt;
    return DocumentNumber{m.captured(1), m.captured(2), m.captured(3).toLongLong()};
}

// Builds a copy with every member except key. It is used to compare two documents while ignoring
// their signatures.
AgtJson withoutMember(const AgtJson &object, const QString &key)
{
    AgtJson copy = AgtJson::object();
    for (const QString &k : object.keys())
        if (k != key)
            copy.set(k, object[k]);
    return copy;
}

// One entry of an errorList.
AgtJson error(const QString &code, const QString &text)
{
    return AgtJson::object().set(QStringLiteral("idError"), code).set(QStringLiteral("descriptionError"), text);
}

/// Collects what is missing or of the wrong type in a document.
class Fields {
public:
    // Keeps a reference to the caller's list, so that list must outlive this object.
    explicit Fields(QList<std::pair<QString, QString>> &errors) : m_errors(errors) {}

    // A required value must be a string that is not blank after trimming. Otherwise any string
    // passes, even an empty one, but a missing or non-string value still fails.
    bool string(const AgtJson &o, const char *key, const QString &where, bool required = true)
    {
        const AgtJson &v = o[key];
        if (v.isString() && (!required || !v.string().trimmed().isEmpty()))
            return true;
        wrong(where, key, "um texto");
        return false;
    }
    // Refuses a missing value and one with more decimals than maxScale. With the default of 2,
    // "12.345" is refused; with 6 it passes.
    std::optional<Decimal> amount(const AgtJson &o, const char *key, const QString &where, int maxScale = 2)
    {
        const std::optional<Decimal> d = o[key].decimal();
        if (!d || d->scale() > maxScale) {
            wrong(where, key, maxScale == 2 ? "um valor com duas casas" : "um numero");
            return std::nullopt;
        }
        return d;
    }
    void wrong(const QString &where, const char *key, const char *what)
    {
        // Every problem found this way is E03 with a dotted path, such as lines[0].quantity.
        m_errors << std::pair{QStringLiteral("E03"), QStringLiteral("Campo %1%2 em falta ou nao e %3.")
                                                          .arg(where, QString::fromLatin1(key), QString::fromUtf8(what))};
    }

private:
    QList<std::pair<QString, QString>> &m_errors;
};

} // namespace

// The HTTP server is a child of this object and sends each request to handle.
AgtStandIn::AgtStandIn(QObject *parent)
    : QObject(parent), m_http(new StandInHttp([this](const HttpRequest &r) { return handle(r); }, this))
{
}

AgtStandIn::~AgtStandIn() = default;

void AgtStandIn::addTaxpayer(const Taxpayer &taxpayer) { m_taxpayers << taxpayer; }

void AgtStandIn::addSoftwareKey(const AgtKey &key) { m_softwareKeys << key; }

bool AgtStandIn::start(quint16 port, const QHostAddress &address) { return m_http->listen(address, port); }

void AgtStandIn::stop() { m_http->close(); }

bool AgtStandIn::isRunning() const { return m_http->isListening(); }

quint16 AgtStandIn::port() const { return m_http->port(); }

QString AgtStandIn::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2/sigt/fe/v1").arg(m_tls ? QStringLiteral("https") : QStringLiteral("http")).arg(port());
}

// Revocation goes by public key, so any AgtKey with the same public PEM counts as revoked.
void AgtStandIn::revokeKey(const AgtKey &key) { m_revoked << key.publicPem(); }

bool AgtStandIn::revoked(const AgtKey &key) const { return m_revoked.contains(key.publicPem()); }

void AgtStandIn::markInvalid(const QString &documentNo, const QString &code, const QString &text)
{
    // The forced error applies only to a document that passes every other check, turning its V
    // into I.
    m_invalid.insert(documentNo, {code, text});
}

void AgtStandIn::setStateFile(const QString &path)
{
    // Loads the file at once. load adds to the maps without clearing them, and entries with the
    // same key are replaced.
    m_stateFile = path;
    load();
}

HttpResponse AgtStandIn::refuse(int status, const QString &code, const QString &text) const
{
    return refuse(status, {{code, text}});
}

HttpResponse AgtStandIn::refuse(int status, const QList<std::pair<QString, QString>> &errors) const
{
    AgtJson list = AgtJson::array();
    for (const auto &[code, text] : errors)
        list.append(error(code, text));
    // Every refusal has the same shape: an object whose errorList holds code and text pairs.
    return {status, AgtJson::object().set(QStringLiteral("errorList"), list).toCompact()};
}

HttpResponse AgtStandIn::ok(const AgtJson &body) const { return {200, body.toCompact()}; }

HttpResponse AgtStandIn::handle(const HttpRequest &request)
{
    // The service name is whatever follows the last '/', so the path prefix is not checked.
    const QString service = QString::fromLatin1(request.path.mid(request.path.lastIndexOf('/') + 1));
    // Counted before any check, so faulted, refused and unauthenticated requests are counted too.
    m_requestCounts[service] += 1;
    // Forced faults take effect before the method, the login and the body are looked at.
    if (m_fault == Fault::ServerError)
        return {500, "<html><body>Internal Server Error</body></html>", "text/html"};
    if (m_fault == Fault::Garbage)
        return {200, "{\"requestID\": \"\x01\x02 <<garbage", "application/json"};
    if (request.method != "POST")
        return refuse(405, QStringLiteral("E10"), QStringLiteral("Use POST."));

    QString parseError;
    const std::optional<AgtJson> body = AgtJson::parse(request.body, &parseError);
    Caller caller;
    // Authentication first: nobody learns anything about a request without the login.
    {
        const QByteArray auth = request.headers.value("authorization");
        // Anything that is not "Basic " plus base64 becomes empty credentials and never matches.
        // The split is at the first colon, and colon > 0 refuses an empty user. If several
        // taxpayers match, the last one wins.
        const QByteArray credentials = auth.startsWith("Basic ") ? QByteArray::fromBase64(auth.mid(6)) : QByteArray();
        const qsizetype colon = credentials.indexOf(':');
        for (const Taxpayer &t : m_taxpayers)
            if (colon > 0 && QString::fromUtf8(credentials.left(colon)) == t.user
                && QString::fromUtf8(credentials.mid(colon + 1)) == t.password)
                caller.taxpayer = &t;
        if (!caller.taxpayer)
            return refuse(401, QStringLiteral("E01"), QStringLiteral("Credenciais inválidas."));
    }
    // The body is parsed before the login check but reported after it, so a caller without a login
    // gets 401 even when the JSON is malformed.
    if (!body || !body->isObject())
        return refuse(400, QStringLiteral("E02"), QStringLiteral("JSON mal formado: %1").arg(parseError));
    // Besides refusing, the envelope check sets caller.key to the key that signed the request.
    if (std::optional<HttpResponse> refused = checkEnvelope(request, *body, caller))
        return *refused;

    if (service == QLatin1String(AgtService::RegisterInvoice))
        return registerInvoices(caller, *body);
    if (service == QLatin1String(AgtService::GetStatus))
        return getStatus(caller, *body);
    if (service == QLatin1String(AgtService::RequestSeries))
        return requestSeries(caller, *body);
    if (service == QLatin1String(AgtService::ListSeries))
        return listSeries(caller, *body);
    if (service == QLatin1String(AgtService::GetInvoice))
        return getInvoice(caller, *body);
    if (service == QLatin1String(AgtService::ListInvoices))
        return listInvoices(caller, *body);
    // An unknown service is reported only after the full envelope passed, so its submissionUUID is
    // already used up.
    return refuse(404, QStringLiteral("E10"), QStringLiteral("Serviço desconhecido: %1.").arg(service));
}

// All missing envelope fields are reported together as E03. Then come, in order, the UUID and
// timestamp formats, the NIF against the login (E06), the software signature (E04), the request
// signature (E05, or E30 for a revoked key) and a repeated UUID (E09). A UUID is recorded only
// when everything passes, and only in memory.
std::optional<HttpResponse> AgtStandIn::checkEnvelope(const HttpRequest &, const AgtJson &body, Caller &caller)
{
    QList<std::pair<QString, QString>> errors;
    Fields f(errors);
    for (const char *key : {"schemaVersion", "submissionUUID", "taxRegistrationNumber", "submissionTimeStamp",
                            "jwsSignature"})
        f.string(body, key, QString());
    const AgtJson &software = body["softwareInfo"];
    const AgtJson &detail = software["softwareInfoDetail"];
    for (const char *key : {"productId", "productVersion", "softwareValidationNumber"})
        f.string(detail, key, QStringLiteral("softwareInfo.softwareInfoDetail."));
    f.string(software, "jwsSoftwareSignature", QStringLiteral("softwareInfo."));
    if (!errors.isEmpty())
        return refuse(400, errors);
    if (QUuid(body["submissionUUID"].string()).isNull())
        return refuse(400, QStringLiteral("E03"), QStringLiteral("submissionUUID não é um UUID."));
    if (!QDateTime::fromString(body["submissionTimeStamp"].string(), Qt::ISODateWithMs).isValid())
        return refuse(400, QStringLiteral("E03"), QStringLiteral("submissionTimeStamp não é uma data e hora ISO 8601."));
    if (body["taxRegistrationNumber"].string() != caller.taxpayer->taxId)
        return refuse(400, QStringLiteral("E06"), QStringLiteral("O NIF do pedido não é o das credenciais."));

    bool softwareOk = false;
    for (const AgtKey &k : m_softwareKeys) {
        const AgtJws::Verified v = AgtJws::verify(software["jwsSoftwareSignature"].string(), k);
        // A signature counts only when it verifies and its payload equals exactly the fields that
        // AgtFormat says must be signed.
        if (v.ok && v.payload == AgtFormat::softwareSignedFields(software)) {
            softwareOk = true;
            break;
        }
    }
    if (!softwareOk)
        return refuse(400, QStringLiteral("E04"), QStringLiteral("Assinatura do software inválida."));

    const QString signature = body["jwsSignature"].string();
    for (const AgtKey &k : caller.taxpayer->keys) {
        const AgtJws::Verified v = AgtJws::verify(signature, k);
        if (v.ok && v.payload == AgtFormat::requestSignedFields(body)) {
            // The first taxpayer key that verifies decides: a revoked key refuses at once, even if
            // another key of the same taxpayer would also verify.
            if (revoked(k))
                return refuse(400, QStringLiteral("E30"), QStringLiteral("Chave do contribuinte revogada."));
            caller.key = k;
            break;
        }
    }
    if (!caller.key.isValid())
        return refuse(400, QStringLiteral("E05"), QStringLiteral("Assinatura do pedido inválida."));
    const QString uuid = body["submissionUUID"].string();
    if (m_submissions.contains(uuid))
        return refuse(400, QStringLiteral("E09"), QStringLiteral("submissionUUID repetido."));
    m_submissions.insert(uuid);
    return std::nullopt;
}

HttpResponse AgtStandIn::registerInvoices(const Caller &caller, const AgtJson &body)
{
    const AgtJson &documents = body["documents"];
    // numberOfEntries must be an integer equal to the array's size; a mismatch gives E07.
    const std::optional<qint64> count = body["numberOfEntries"].integer();
    if (!documents.isArray() || !count)
        return refuse(400, QStringLiteral("E03"), QStringLiteral("Campos numberOfEntries e documents obrigatórios."));
    if (*count != documents.size())
        return refuse(400, QStringLiteral("E07"),
                      QStringLiteral("numberOfEntries (%1) não é o número de documentos (%2).").arg(*count).arg(documents.size()));
    if (documents.size() < 1 || documents.size() > MaxDocumentsPerRequest)
        return refuse(400, QStringLiteral("E08"),
                      QStringLiteral("Um pedido leva de 1 a %1 documentos.").arg(MaxDocumentsPerRequest));
    m_batchSizes << int(documents.size());
    Pending p;
    p.taxId = caller.taxpayer->taxId;
    for (qsizetype i = 0; i < documents.size(); ++i)
        p.documents << documents.at(i);
    // The id is the current year followed by the counter padded to ten digits, so the seventh
    // request gives the year then 0000000007.
    const QString id = QStringLiteral("%1%2").arg(QDate::currentDate().year()).arg(++m_requestCounter, 10, 10, QLatin1Char('0'));
    m_pending.insert(id, p);
    // The documents are checked a moment later, whether or not anybody asks.
    QTimer::singleShot(m_processingMs, this, [this, id] {
        auto it = m_pending.find(id);
        if (it != m_pending.end() && !it->done) {
            finish(*it);
            it->result.set(QStringLiteral("requestID"), id);
            save();
        }
    });
    // Saved at once so the new request counter survives a restart. m_pending itself is not saved,
    // so after a restart an older id gives E95.
    save();
    return ok(AgtJson::object().set(QStringLiteral("requestID"), id).set(QStringLiteral("errorList"), AgtJson::array()));
}

HttpResponse AgtStandIn::getStatus(const Caller &caller, const AgtJson &body)
{
    const QString id = body["requestID"].string();
    auto it = m_pending.find(id);
    // An unknown id and another taxpayer's id both give the same E95, so a taxpayer learns nothing
    // about others' requests.
    if (it == m_pending.end() || it->taxId != caller.taxpayer->taxId)
        return refuse(400, QStringLiteral("E95"), QStringLiteral("Pedido %1 desconhecido.").arg(id));
    if (!it->done) {
        AgtJson result = AgtJson::object();
        // Code 8 means the request is not checked yet.
        result.set(QStringLiteral("requestID"), id).set(QStringLiteral("resultCode"), 8);
        return ok(AgtJson::object().set(QStringLiteral("statusResult"), result));
    }
    return ok(AgtJson::object().set(QStringLiteral("statusResult"), it->result));
}

void AgtStandIn::finish(Pending &pending)
{
    AgtJson list = AgtJson::array();
    int valid = 0;
    for (const AgtJson &d : pending.documents) {
        AgtJson entry = process(pending.taxId, d);
        if (entry["documentStatus"].string() == QLatin1String("V"))
            ++valid;
        list.append(entry);
    }
    // 0 when every document is valid, 2 when none is, and 1 otherwise; for example, three
    // documents with two valid give 1.
    const int code = valid == list.size() ? 0 : (valid == 0 ? 2 : 1);
    pending.result = AgtJson::object();
    pending.result.set(QStringLiteral("requestID"), QString())
        .set(QStringLiteral("resultCode"), code)
        .set(QStringLiteral("documentStatusList"), list);
    pending.done = true;
    // The submitted documents are dropped once checked; only the result is kept.
    pending.documents.clear();
}

// Field, line and total checks all add to one error list. The signature, the number, the forced
// error and the duplicate check each run only while that list is still empty, so a document
// reports either field errors or at most one later error.
AgtJson AgtStandIn::process(const QString &taxId, const AgtJson &d)
{
    QList<std::pair<QString, QString>> errors;
    Fields f(errors);
    const QString documentNo = d["documentNo"].string();
    for (const char *key : {"documentNo", "documentStatus", "jwsDocumentSignature", "documentDate", "documentType",
                            "systemEntryDate", "customerTaxID", "customerCountry", "companyName"})
        f.string(d, key, QString());
    const QString type = d["documentType"].string();
    // An unknown type is checked only when the key exists; a missing type is already reported by
    // the field check above.
    if (d.contains(QStringLiteral("documentType")) && !AgtFormat::documentTypes().contains(type))
        errors << std::pair{QStringLiteral("E03"), QStringLiteral("Tipo de documento %1 desconhecido.").arg(type)};
    const QString status = d["documentStatus"].string();
    if (status != QLatin1String("N") && status != QLatin1String("A"))
        errors << std::pair{QStringLiteral("E03"), QStringLiteral("documentStatus tem de ser N ou A.")};
    const QDate date = QDate::fromString(d["documentDate"].string(), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        errors << std::pair{QStringLiteral("E03"), QStringLiteral("documentDate não é uma data (AAAA-MM-DD).")};
    if (!QDateTime::fromString(d["systemEntryDate"].string(), QStringLiteral("yyyy-MM-ddTHH:mm:ss")).isValid())
        errors << std::pair{QStringLiteral("E03"), QStringLiteral("systemEntryDate não é uma data e hora.")};
    if (d["customerCountry"].string().size() != 2)
        errors << std::pair{QStringLiteral("E03"), QStringLiteral("customerCountry tem de ter duas letras.")};

    // Lines and totals: each line's amount and taxes, and totals that add up.
    const AgtJson &lines = d["lines"];
    Decimal net;
    Decimal taxes;
    if (!lines.isArray() || lines.size() == 0)
        errors << std::pair{QStringLiteral("E03"), QStringLiteral("O documento não tem linhas.")};
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const AgtJson &l = lines.at(i);
        const QString where = QStringLiteral("lines[%1].").arg(i);
        // Lines must be numbered 1, 2, 3 in array order; a missing lineNumber also counts as out
        // of order.
        if (l["lineNumber"].integer() != i + 1)
            errors << std::pair{QStringLiteral("E03"), QStringLiteral("lineNumber da linha %1 fora de ordem.").arg(i + 1)};
        f.string(l, "productCode", where);
        f.string(l, "productDescription", where);
        f.string(l, "unitOfMeasure", where);
        const std::optional<Decimal> qty = f.amount(l, "quantity", where, 6);
        if (qty && qty->sign() <= 0)
            errors << std::pair{QStringLiteral("E03"), QStringLiteral("Quantidade da linha %1 não é positiva.").arg(i + 1)};
        f.amount(l, "unitPrice", where, 6);
        // NC lines carry creditAmount and every other type debitAmount; having the other key is an
        // error.
        const char *amountKey = isCreditDocument(type) ? "creditAmount" : "debitAmount";
        const char *otherKey = isCreditDocument(type) ? "debitAmount" : "creditAmount";
        if (l.contains(QString::fromLatin1(otherKey)))
            errors << std::pair{QStringLiteral("E03"), QStringLiteral("A linha %1 de um documento %2 leva %3, não %4.")
                                                          .arg(i + 1)
                                                          .arg(type, QString::fromLatin1(amountKey), QString::fromLatin1(otherKey))};
        // Only amounts that parse are added, so net and taxes leave out lines with bad values.
        if (const std::optional<Decimal> a = f.amount(l, amountKey, where))
            net += *a;
        if (isCreditDocument(type) && l["referenceInfo"]["reference"].string().trimmed().isEmpty())
            errors << std::pair{QStringLiteral("E03"),
                                QStringLiteral("A linha %1 de uma nota de crédito não indica o documento que corrige.").arg(i + 1)};
        const AgtJson &taxList = l["taxes"];
        if (!taxList.isArray() || taxList.size() == 0)
            errors << std::pair{QStringLiteral("E03"), QStringLiteral("A linha %1 não tem impostos.").arg(i + 1)};
        for (qsizetype t = 0; t < taxList.size(); ++t) {
            const AgtJson &tax = taxList.at(t);
            const QString tw = where + QStringLiteral("taxes[%1].").arg(t);
            f.string(tax, "taxType", tw);
            f.string(tax, "taxCountryRegion", tw);
            f.string(tax, "taxCode", tw);
            const std::optional<Decimal> rate = f.amount(tax, "taxPercentage", tw, 4);
            if (const std::optional<Decimal> a = f.amount(tax, "taxAmount", tw))
                taxes += *a;
            static const QRegularExpression exemption(QStringLiteral("^M[0-9]{2}$"));
            // A rate of zero needs an exemption code of M plus two digits and a non-blank reason;
            // otherwise the line gets E28.
            if (rate && rate->isZero()
                && (!exemption.match(tax["taxExemptionCode"].string()).hasMatch()
                    || tax["taxExemptionReason"].string().trimmed().isEmpty()))
                errors << std::pair{QStringLiteral("E28"),
                                    QStringLiteral("A linha %1 é isenta e não tem código e motivo de isenção.").arg(i + 1)};
        }
    }
    const AgtJson &totals = d["documentTotals"];
    const std::optional<Decimal> taxPayable = f.amount(totals, "taxPayable", QStringLiteral("documentTotals."));
    const std::optional<Decimal> netTotal = f.amount(totals, "netTotal", QStringLiteral("documentTotals."));
    const std::optional<Decimal> grossTotal = f.amount(totals, "grossTotal", QStringLiteral("documentTotals."));
    // Lines totalling 100.00 with 14.00 of tax pass only with netTotal 100.00, taxPayable 14.00
    // and grossTotal 114.00. The message shows the values computed from the lines.
    if (taxPayable && netTotal && grossTotal
        && (*netTotal != net || *taxPayable != taxes || *grossTotal != *netTotal + *taxPayable))
        errors << std::pair{QStringLiteral("E27"),
                            QStringLiteral("Os totais não conferem com as linhas (líquido %1, imposto %2, bruto %3).")
                                .arg(net.toFixed(2), taxes.toFixed(2), (net + taxes).toFixed(2))};

    // The signature, with the taxpayer's key, over the fields it must cover.
    if (errors.isEmpty()) {
        bool signatureOk = false;
        bool signedWithRevoked = false;
        // Every key of every taxpayer with this NIF is tried without stopping early, so
        // signedWithRevoked reflects the last key that verifies.
        for (const Taxpayer &t : m_taxpayers) {
            if (t.taxId != taxId)
                continue;
            for (const AgtKey &k : t.keys) {
                const AgtJws::Verified v = AgtJws::verify(d["jwsDocumentSignature"].string(), k);
                if (v.ok && v.payload == AgtFormat::documentSignedFields(d, taxId)) {
                    signatureOk = true;
                    signedWithRevoked = revoked(k);
                }
            }
        }
        if (!signatureOk)
            errors << std::pair{QStringLiteral("E20"), QStringLiteral("Assinatura do documento inválida.")};
        else if (signedWithRevoked)
            errors << std::pair{QStringLiteral("E30"), QStringLiteral("Documento assinado com uma chave revogada.")};
    }

    // The number: in a series of this taxpayer, of this type and year.
    if (errors.isEmpty()) {
        const std::optional<DocumentNumber> n = splitNumber(documentNo);
        // The series is looked up only when the number parsed.
        const auto s = n ? m_series.constFind(n->series) : m_series.constEnd();
        if (!n)
            errors << std::pair{QStringLiteral("E25"), QStringLiteral("Número de documento %1 mal formado.").arg(documentNo)};
        else if (s == m_series.constEnd())
            errors << std::pair{QStringLiteral("E21"), QStringLiteral("Série %1 desconhecida.").arg(n->series)};
        else if (s->taxId != taxId)
            errors << std::pair{QStringLiteral("E22"), QStringLiteral("A série %1 não é deste contribuinte.").arg(n->series)};
        else if (s->documentType != type || n->type != type)
            errors << std::pair{QStringLiteral("E23"),
                                QStringLiteral("A série %1 é de documentos %2.").arg(n->series, s->documentType)};
        else if (s->year != date.year())
            errors << std::pair{QStringLiteral("E24"), QStringLiteral("A série %1 é do ano %2.").arg(n->series).arg(s->year)};
    }
    if (errors.isEmpty() && m_invalid.contains(documentNo))
        errors << m_invalid.value(documentNo);

    // Registered once under its number: the same document again is the same registration.
    if (errors.isEmpty()) {
        // Only a document with no errors reaches this point, so only valid documents are stored.
        // Sending the same number again counts a submission. If its content, ignoring the
        // signature, matches what is stored, it is valid again; otherwise it gets E26.
        auto existing = m_documents.find(documentNo);
        if (existing != m_documents.end()) {
            existing->submissions += 1;
            if (withoutMember(existing->document, QStringLiteral("jwsDocumentSignature"))
                != withoutMember(d, QStringLiteral("jwsDocumentSignature")))
                errors << std::pair{QStringLiteral("E26"),
                                    QStringLiteral("O documento %1 já está registado com outro conteúdo.").arg(documentNo)};
        } else {
            m_documents.insert(documentNo, Registered{taxId, d, 1});
        }
    }

    AgtJson list = AgtJson::array();
    for (const auto &[code, text] : errors)
        list.append(error(code, text));
    AgtJson entry = AgtJson::object();
    entry.set(QStringLiteral("documentNo"), documentNo)
        .set(QStringLiteral("documentStatus"), errors.isEmpty() ? "V" : "I")
        .set(QStringLiteral("errorList"), list);
    return entry;
}

QString AgtStandIn::issueSeries(const QString &taxId, const QString &documentType, int year,
                                const QString &establishment, bool contingency)
{
    // The code is the two-digit year, then C or S, then the counter padded to four digits, for
    // example 26S0001. The counter is shared by all taxpayers and types, and after 9999 the code
    // gets longer.
    const QString code = QStringLiteral("%1%2%3")
                             .arg(year % 100, 2, 10, QLatin1Char('0'))
                             .arg(contingency ? QStringLiteral("C") : QStringLiteral("S"))
                             .arg(++m_seriesCounter, 4, 10, QLatin1Char('0'));
    m_series.insert(code, Series{code, taxId, documentType, year, establishment, contingency,
                                 QDateTime::currentDateTime()});
    save();
    return code;
}

HttpResponse AgtStandIn::requestSeries(const Caller &caller, const AgtJson &body)
{
    const std::optional<qint64> year = body["seriesYear"].integer();
    const QString type = body["documentType"].string();
    const QString establishment = body["establishmentNumber"].string().trimmed();
    const QString contingency = body["seriesContingencyIndicator"].string();
    // The year must be between 2000 and 2100; the type must be one AgtFormat lists, or E97 is
    // returned.
    if (!year || *year < 2000 || *year > 2100)
        return refuse(400, QStringLiteral("E03"), QStringLiteral("seriesYear inválido."));
    if (!AgtFormat::documentTypes().contains(type))
        return refuse(400, QStringLiteral("E97"), QStringLiteral("Tipo de documento %1 não permitido.").arg(type));
    if (establishment.isEmpty())
        return refuse(400, QStringLiteral("E03"), QStringLiteral("establishmentNumber obrigatório."));
    if (contingency != QLatin1String("S") && contingency != QLatin1String("N"))
        return refuse(400, QStringLiteral("E03"), QStringLiteral("seriesContingencyIndicator tem de ser S ou N."));
    const QString code = issueSeries(caller.taxpayer->taxId, type, int(*year), establishment, contingency == QLatin1String("S"));
    AgtJson r = AgtJson::object();
    r.set(QStringLiteral("seriesCode"), code)
        .set(QStringLiteral("seriesYear"), int(*year))
        .set(QStringLiteral("documentType"), type)
        .set(QStringLiteral("establishmentNumber"), establishment)
        .set(QStringLiteral("seriesContingencyIndicator"), contingency)
        .set(QStringLiteral("firstDocumentNumber"), 1);
    return ok(r);
}

HttpResponse AgtStandIn::listSeries(const Caller &caller, const AgtJson &body)
{
    const std::optional<qint64> year = body["seriesYear"].integer();
    AgtJson list = AgtJson::array();
    // Only the caller's series are listed. The year filter applies only when seriesYear is an
    // integer, and every series is reported as status A.
    for (const Series &s : std::as_const(m_series)) {
        if (s.taxId != caller.taxpayer->taxId || (year && s.year != *year))
            continue;
        AgtJson e = AgtJson::object();
        e.set(QStringLiteral("seriesCode"), s.code)
            .set(QStringLiteral("seriesYear"), s.year)
            .set(QStringLiteral("documentType"), s.documentType)
            .set(QStringLiteral("establishmentNumber"), s.establishment)
            .set(QStringLiteral("seriesContingencyIndicator"), s.contingency ? "S" : "N")
            .set(QStringLiteral("seriesStatus"), "A")
            .set(QStringLiteral("seriesCreationDate"), AgtFormat::date(s.created.date()));
        list.append(e);
    }
    return ok(AgtJson::object().set(QStringLiteral("seriesResultCount"), int(list.size())).set(QStringLiteral("seriesInfo"), list));
}

HttpResponse AgtStandIn::getInvoice(const Caller &caller, const AgtJson &body)
{
    const QString documentNo = body["documentNo"].string();
    const auto it = m_documents.constFind(documentNo);
    // Another taxpayer's document gives the same E96 as a missing one.
    if (it == m_documents.constEnd() || it->taxId != caller.taxpayer->taxId)
        return refuse(400, QStringLiteral("E96"), QStringLiteral("Documento %1 não encontrado.").arg(documentNo));
    return ok(AgtJson::object()
                  .set(QStringLiteral("documentNo"), documentNo)
                  .set(QStringLiteral("validationStatus"), "V")
                  .set(QStringLiteral("document"), it->document));
}

HttpResponse AgtStandIn::listInvoices(const Caller &caller, const AgtJson &body)
{
    const QDate from = QDate::fromString(body["queryStartDate"].string(), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(body["queryEndDate"].string(), QStringLiteral("yyyy-MM-dd"));
    if (!from.isValid() || !to.isValid())
        return refuse(400, QStringLiteral("E03"), QStringLiteral("queryStartDate e queryEndDate obrigatórios (AAAA-MM-DD)."));
    AgtJson list = AgtJson::array();
    for (const Registered &r : std::as_const(m_documents)) {
        const QDate date = QDate::fromString(r.document["documentDate"].string(), QStringLiteral("yyyy-MM-dd"));
        // Both ends of the date range are included.
        if (r.taxId != caller.taxpayer->taxId || date < from || date > to)
            continue;
        list.append(AgtJson::object()
                        .set(QStringLiteral("documentNo"), r.document["documentNo"])
                        .set(QStringLiteral("documentDate"), r.document["documentDate"])
                        .set(QStringLiteral("validationStatus"), "V"));
    }
    return ok(AgtJson::object()
                  .set(QStringLiteral("documentResultCount"), int(list.size()))
                  .set(QStringLiteral("documentResultList"), list));
}

// Writes only the counters, the series and the registered documents. Pending requests, used UUIDs,
// forced errors and revocations stay in memory. QSaveFile replaces the file only on commit, and a
// file that fails to open is skipped silently.
void AgtStandIn::save() const
{
    if (m_stateFile.isEmpty())
        return;
    AgtJson series = AgtJson::array();
    for (const Series &s : m_series)
        series.append(AgtJson::object()
                          .set(QStringLiteral("code"), s.code)
                          .set(QStringLiteral("taxId"), s.taxId)
                          .set(QStringLiteral("documentType"), s.documentType)
                          .set(QStringLiteral("year"), s.year)
                          .set(QStringLiteral("establishment"), s.establishment)
                          .set(QStringLiteral("contingency"), s.contingency)
                          .set(QStringLiteral("created"), AgtFormat::dateTime(s.created)));
    AgtJson documents = AgtJson::array();
    for (const Registered &r : m_documents)
        documents.append(AgtJson::object()
                             .set(QStringLiteral("taxId"), r.taxId)
                             .set(QStringLiteral("submissions"), r.submissions)
                             .set(QStringLiteral("document"), r.document));
    AgtJson state = AgtJson::object();
    state.set(QStringLiteral("seriesCounter"), m_seriesCounter)
        .set(QStringLiteral("requestCounter"), m_requestCounter)
        .set(QStringLiteral("series"), series)
        .set(QStringLiteral("documents"), documents);
    QSaveFile f(m_stateFile);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(state.toCompact());
        f.commit();
    }
}

// A missing or unparsable file leaves the state as it is. A missing value falls back to 0, or to 1
// for submissions.
void AgtStandIn::load()
{
    QFile f(m_stateFile);
    if (!f.open(QIODevice::ReadOnly))
        return;
    const std::optional<AgtJson> state = AgtJson::parse(f.readAll());
    if (!state)
        return;
    m_seriesCounter = int((*state)["seriesCounter"].integer().value_or(0));
    m_requestCounter = (*state)["requestCounter"].integer().value_or(0);
    const AgtJson &series = (*state)["series"];
    for (qsizetype i = 0; i < series.size(); ++i) {
        const AgtJson &s = series.at(i);
        m_series.insert(s["code"].string(),
                        Series{s["code"].string(), s["taxId"].string(), s["documentType"].string(),
                               int(s["year"].integer().value_or(0)), s["establishment"].string(), s["contingency"].boolean(),
                               QDateTime::fromString(s["created"].string(), QStringLiteral("yyyy-MM-ddTHH:mm:ss"))});
    }
    const AgtJson &documents = (*state)["documents"];
    for (qsizetype i = 0; i < documents.size(); ++i) {
        const AgtJson &r = documents.at(i);
        m_documents.insert(r["document"]["documentNo"].string(),
                           Registered{r["taxId"].string(), r["document"], int(r["submissions"].integer().value_or(1))});
    }
}
