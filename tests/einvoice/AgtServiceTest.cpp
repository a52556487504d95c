#include "EInvoiceTest.h"

#include <QSslCertificate>
#include <QSslKey>

/// The client against the stand-in of the service: series, registering and polling, what the
/// service refuses and why, and a service that is down, slow or broken.
class AgtServiceTest : public StandInTest {
protected:
    /// Registers documents and polls until their states are known; the final statusResult.
    AgtJson registerAndWait(AgtClient &client, const QList<AgtJson> &documents)
    {
        const AgtReply sent = client.call(QString::fromLatin1(AgtService::RegisterInvoice),
                                          builder().registerInvoices(documents));
        EXPECT_TRUE(sent.ok()) << sent.message.toStdString();
        const QString id = sent.body["requestID"].string();
        EXPECT_FALSE(id.isEmpty());
        AgtJson result;
        waitFor([&] {
            const AgtReply r = client.call(QString::fromLatin1(AgtService::GetStatus), builder().getStatus(id));
            result = r.body["statusResult"];
            return !r.ok() || result["resultCode"].integer() != 8;
        });
        return result;
    }
    QString series(const QString &type = QStringLiteral("FT"), int year = QDate::currentDate().year(),
                   const char *taxId = TaxId)
    {
        return standIn->issueSeries(QString::fromLatin1(taxId), type, year, QStringLiteral("1"), false);
    }
};

TEST_F(AgtServiceTest, SeriesAreAskedForAndListedPerTaxpayer)
{
    AgtClient client(endpoint());
    const int year = QDate::currentDate().year();
    const AgtReply normal = client.call(QString::fromLatin1(AgtService::RequestSeries),
                                        builder().requestSeries(QStringLiteral("FT"), year, QStringLiteral("1"), false));
    ASSERT_TRUE(normal.ok()) << normal.message.toStdString();
    const AgtReply contingency = client.call(QString::fromLatin1(AgtService::RequestSeries),
                                             builder().requestSeries(QStringLiteral("NC"), year, QStringLiteral("1"), true));
    ASSERT_TRUE(contingency.ok());
    EXPECT_NE(normal.body["seriesCode"].string(), contingency.body["seriesCode"].string());
    series(QStringLiteral("FT"), year, OtherTaxId);

    const AgtReply list = client.call(QString::fromLatin1(AgtService::ListSeries), builder().listSeries(year));
    ASSERT_TRUE(list.ok());
    EXPECT_EQ(list.body["seriesResultCount"].integer(), 2) << "another taxpayer's series is not listed";
    for (qsizetype i = 0; i < list.body["seriesInfo"].size(); ++i) {
        const AgtJson &info = list.body["seriesInfo"].at(i);
        const bool isContingency = info["seriesCode"] == contingency.body["seriesCode"];
        EXPECT_EQ(info["seriesContingencyIndicator"].string(), isContingency ? QStringLiteral("S") : QStringLiteral("N"));
    }

    const AgtReply bad = client.call(QString::fromLatin1(AgtService::RequestSeries),
                                     builder().requestSeries(QStringLiteral("XX"), year, QStringLiteral("1"), false));
    EXPECT_EQ(bad.outcome, AgtReply::Outcome::Refused);
    EXPECT_EQ(bad.errors.value(0).code, QStringLiteral("E97"));
}

TEST_F(AgtServiceTest, RegisteringAnswersARequestIdAndTheStateIsPolledUntilKnown)
{
    standIn->setProcessingMs(300);
    AgtClient client(endpoint());
    const QString s = series();
    const AgtReply sent = client.call(QString::fromLatin1(AgtService::RegisterInvoice),
                                      builder().registerInvoices({invoice(s, 1).toJson(), invoice(s, 2).toJson()}));
    ASSERT_TRUE(sent.ok()) << sent.message.toStdString();
    const QString id = sent.body["requestID"].string();
    const AgtReply early = client.call(QString::fromLatin1(AgtService::GetStatus), builder().getStatus(id));
    EXPECT_EQ(early.body["statusResult"]["resultCode"].integer(), 8) << "still being processed";

    AgtJson result;
    ASSERT_TRUE(waitFor([&] {
        result = client.call(QString::fromLatin1(AgtService::GetStatus), builder().getStatus(id)).body["statusResult"];
        return result["resultCode"].integer() == 0;
    }));
    ASSERT_EQ(result["documentStatusList"].size(), 2);
    EXPECT_EQ(result["documentStatusList"].at(1)["documentNo"].string(), QStringLiteral("FT %1/2").arg(s));
    EXPECT_EQ(result["documentStatusList"].at(1)["documentStatus"].string(), QStringLiteral("V"));

    // The same number again, with the same content: still one registration.
    const AgtJson again = registerAndWait(client, {invoice(s, 1).toJson()});
    EXPECT_EQ(again["documentStatusList"].at(0)["documentStatus"].string(), QStringLiteral("V"));
    EXPECT_EQ(standIn->registered().size(), 2);
    EXPECT_EQ(standIn->registered().value(QStringLiteral("FT %1/1").arg(s)).submissions, 2);

    const AgtReply found = client.call(QString::fromLatin1(AgtService::GetInvoice),
                                       builder().getInvoice(QStringLiteral("FT %1/2").arg(s)));
    EXPECT_EQ(found.body["document"]["documentTotals"]["grossTotal"].numberText(), QStringLiteral("353.40"));
    const AgtReply listed = client.call(QString::fromLatin1(AgtService::ListInvoices),
                                        builder().listInvoices(QDate::currentDate(), QDate::currentDate()));
    EXPECT_EQ(listed.body["documentResultCount"].integer(), 2);
}

TEST_F(AgtServiceTest, DocumentsTheServiceFindsInvalidComeBackWithItsErrorCodes)
{
    AgtClient client(endpoint());
    const QString s = series();
    const QString nc = series(QStringLiteral("NC"));
    const QString lastYear = series(QStringLiteral("FT"), QDate::currentDate().year() - 1);
    const QString foreign = series(QStringLiteral("FT"), QDate::currentDate().year(), OtherTaxId);
    registerAndWait(client, {invoice(s, 9).toJson()});
    standIn->markInvalid(QStringLiteral("FT %1/8").arg(s), QStringLiteral("E40"), QStringLiteral("Cliente inexistente"));

    const auto changed = [&](int number, const std::function<void(AgtDocument &)> &change) {
        AgtDocument d = invoice(s, number);
        change(d);
        return d.toJson();
    };
    AgtJson threePlaces = invoice(s, 4).toJson();
    AgtJson line = threePlaces["lines"].at(0);
    line.set(QStringLiteral("debitAmount"), AgtJson::number(QStringLiteral("310.001")));
    threePlaces.set(QStringLiteral("lines"), AgtJson::array().append(line));
    AgtJson unsignedForeign = builder().signDocument(invoice(s, 10).toJson());
    unsignedForeign.set(QStringLiteral("jwsDocumentSignature"),
                        AgtJws::sign(AgtFormat::documentSignedFields(unsignedForeign, QString::fromLatin1(TaxId)),
                                     AgtKey::fromFile(TestKeys::get().otherTaxpayer)));
    const struct {
        const char *what;
        AgtJson document;
        const char *code;
    } cases[] = {
        {"totals that do not add up", changed(1, [](AgtDocument &d) { d.grossTotal = *Decimal::parse(u"353.41"); }), "E27"},
        {"0 % without exemption", changed(2, [](AgtDocument &d) {
             d.lines[0].taxes[0].percentage = 0;
             d.lines[0].taxes[0].amount = 0;
             d.taxPayable = 0;
             d.grossTotal = d.netTotal;
         }), "E28"},
        {"unknown series", invoice(QStringLiteral("99S9999"), 1).toJson(), "E21"},
        {"another taxpayer's series", invoice(foreign, 1).toJson(), "E22"},
        {"an invoice in a credit-note series", invoice(nc, 1).toJson(), "E23"},
        {"last year's series", invoice(lastYear, 1).toJson(), "E24"},
        {"a number already registered with other content",
         changed(9, [](AgtDocument &d) { d.companyName = QStringLiteral("Hotel Presidente"); }), "E26"},
        {"marked invalid", invoice(s, 8).toJson(), "E40"},
        {"a debit on a credit note", changed(3, [&](AgtDocument &d) {
             d.documentNo = QStringLiteral("NC %1/3").arg(nc);
             d.documentType = QStringLiteral("NC");
         }), "E03"},
        {"an amount with three places", threePlaces, "E03"},
    };
    QList<AgtJson> documents;
    for (const auto &c : cases)
        documents << c.document;
    const AgtJson result = registerAndWait(client, documents);
    EXPECT_EQ(result["resultCode"].integer(), 2);
    ASSERT_EQ(result["documentStatusList"].size(), qsizetype(std::size(cases)));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const AgtJson &entry = result["documentStatusList"].at(qsizetype(i));
        EXPECT_EQ(entry["documentStatus"].string(), QStringLiteral("I")) << cases[i].what;
        EXPECT_EQ(entry["errorList"].at(0)["idError"].string(), QString::fromLatin1(cases[i].code)) << cases[i].what;
        EXPECT_FALSE(entry["errorList"].at(0)["descriptionError"].string().isEmpty()) << cases[i].what;
    }

    // A document signed with another key than the taxpayer's: the registerInvoices builder signs
    // every document, so this one goes out by hand.
    AgtJson request = builder().request(AgtJson::object()
                                            .set(QStringLiteral("numberOfEntries"), 1)
                                            .set(QStringLiteral("documents"), AgtJson::array().append(unsignedForeign)));
    const AgtReply sent = client.call(QString::fromLatin1(AgtService::RegisterInvoice), request);
    ASSERT_TRUE(sent.ok());
    AgtJson state;
    waitFor([&] {
        state = client.call(QString::fromLatin1(AgtService::GetStatus), builder().getStatus(sent.body["requestID"].string()))
                    .body["statusResult"];
        return state["resultCode"].integer() != 8;
    });
    EXPECT_EQ(state["documentStatusList"].at(0)["errorList"].at(0)["idError"].string(), QStringLiteral("E20"));
}

TEST_F(AgtServiceTest, RequestsWithoutTheRightLoginSignaturesOrCountAreRefusedWhole)
{
    const QString s = series();
    const AgtRequestBuilder good = builder();
    const AgtRequestBuilder wrongSoftware(QString::fromLatin1(TaxId), taxpayerKey,
                                          AgtKey::fromFile(TestKeys::get().otherTaxpayer),
                                          {QStringLiteral("Tillbook"), QStringLiteral("1.0.0"), QStringLiteral("0")});
    const AgtRequestBuilder wrongTaxpayerKey(QString::fromLatin1(TaxId), AgtKey::fromFile(TestKeys::get().otherTaxpayer),
                                             softwareKey,
                                             {QStringLiteral("Tillbook"), QStringLiteral("1.0.0"), QStringLiteral("0")});
    const AgtRequestBuilder otherNif(QString::fromLatin1(OtherTaxId), taxpayerKey, softwareKey,
                                     {QStringLiteral("Tillbook"), QStringLiteral("1.0.0"), QStringLiteral("0")});
    const QList<AgtJson> one{invoice(s, 1).toJson()};
    AgtJson miscounted = good.registerInvoices(one);
    miscounted.set(QStringLiteral("numberOfEntries"), 2); // the request's signature no longer covers it
    AgtJson recounted = good.request(AgtJson::object()
                                         .set(QStringLiteral("numberOfEntries"), 2)
                                         .set(QStringLiteral("documents"), good.registerInvoices(one)["documents"]));
    AgtJson typeless = good.registerInvoices(one);
    typeless.set(QStringLiteral("submissionUUID"), 12);
    const AgtJson replayed = good.registerInvoices(one);

    AgtEndpoint wrongPassword = endpoint();
    wrongPassword.password = QStringLiteral("errada");
    const struct {
        const char *what;
        AgtEndpoint endpoint;
        AgtJson request;
        int status;
        const char *code;
    } cases[] = {
        {"wrong password", wrongPassword, good.registerInvoices(one), 401, "E01"},
        {"the producer's signature with another key", endpoint(), wrongSoftware.registerInvoices(one), 400, "E04"},
        {"the request signed with another key", endpoint(), wrongTaxpayerKey.registerInvoices(one), 400, "E05"},
        {"a field changed after signing", endpoint(), miscounted, 400, "E05"},
        {"numberOfEntries that is not the count", endpoint(), recounted, 400, "E07"},
        {"another taxpayer's NIF", endpoint(), otherNif.registerInvoices(one), 400, "E06"},
        {"a field of the wrong type", endpoint(), typeless, 400, "E03"},
        {"an empty batch", endpoint(), good.registerInvoices({}), 400, "E08"},
        {"first sending", endpoint(), replayed, 200, ""},
        {"the same submission again", endpoint(), replayed, 400, "E09"},
    };
    for (const auto &c : cases) {
        AgtClient client(c.endpoint);
        const AgtReply r = client.call(QString::fromLatin1(AgtService::RegisterInvoice), c.request);
        EXPECT_EQ(r.httpStatus, c.status) << c.what;
        if (c.status == 200)
            continue;
        EXPECT_EQ(r.outcome, AgtReply::Outcome::Refused) << c.what;
        EXPECT_EQ(r.errors.value(0).code, QString::fromLatin1(c.code)) << c.what << ": " << r.message.toStdString();
        EXPECT_FALSE(r.message.contains(QLatin1String("segredo"))) << "never the password";
    }

    standIn->revokeKey(AgtKey::fromFile(TestKeys::publicFile(TestKeys::get().taxpayer)));
    AgtClient client(endpoint());
    const AgtReply revoked = client.call(QString::fromLatin1(AgtService::RegisterInvoice), good.registerInvoices(one));
    EXPECT_EQ(revoked.errors.value(0).code, QStringLiteral("E30"));
}

TEST_F(AgtServiceTest, AServiceThatIsDownSlowOrBrokenIsToldApartFromARefusal)
{
    const AgtJson request = builder().listSeries();
    const struct {
        const char *what;
        std::function<void()> arrange;
        AgtReply::Outcome outcome;
    } cases[] = {
        {"stopped", [this] { standIn->stop(); }, AgtReply::Outcome::Unreachable},
        {"hanging", [this] { standIn->setHang(true); }, AgtReply::Outcome::TimedOut},
        {"answering after the time-out", [this] { standIn->setAnswerDelayMs(1500); }, AgtReply::Outcome::TimedOut},
        {"answering 500", [this] { standIn->setFault(AgtStandIn::Fault::ServerError); }, AgtReply::Outcome::ServerError},
        {"answering garbage", [this] { standIn->setFault(AgtStandIn::Fault::Garbage); }, AgtReply::Outcome::Garbage},
    };
    for (const auto &c : cases) {
        c.arrange();
        AgtClient client(endpoint(700));
        const AgtReply r = client.call(QString::fromLatin1(AgtService::ListSeries), request);
        EXPECT_EQ(r.outcome, c.outcome) << c.what << ": " << r.message.toStdString();
        EXPECT_TRUE(r.unavailable()) << c.what;
        EXPECT_FALSE(r.message.isEmpty()) << c.what;
        // back to a working service for the next case
        standIn->setHang(false);
        standIn->setAnswerDelayMs(0);
        standIn->setFault(AgtStandIn::Fault::None);
        if (!standIn->isRunning()) {
            ASSERT_TRUE(standIn->start());
        }
    }
    AgtClient client(endpoint());
    EXPECT_TRUE(client.call(QString::fromLatin1(AgtService::ListSeries), builder().listSeries()).ok()) << "back on the same port";
}

TEST_F(AgtServiceTest, CredentialsNeverTravelInTheClearOrInTheAddress)
{
    const struct {
        const char *url;
        bool allowed;
    } cases[] = {
        {"https://sigt.agt.minfin.gov.ao/sigt/fe/v1", true},
        {"http://127.0.0.1:8080/sigt/fe/v1", true},
        {"http://localhost:8080/x", true},
        {"http://sigt.agt.minfin.gov.ao/sigt/fe/v1", false},
        {"http://192.168.1.10/x", false},
        {"https://loja:segredo@sigt.agt.minfin.gov.ao/x", false},
        {"ftp://sigt.agt.minfin.gov.ao/x", false},
        {"", false},
    };
    for (const auto &c : cases) {
        AgtEndpoint e;
        e.baseUrl = QUrl(QString::fromLatin1(c.url));
        EXPECT_EQ(e.problem().isEmpty(), c.allowed) << c.url;
        EXPECT_FALSE(e.problem().contains(QLatin1String("segredo"))) << c.url;
    }
    AgtEndpoint clear = endpoint();
    clear.baseUrl = QUrl(QStringLiteral("http://192.0.2.1/sigt/fe/v1"));
    AgtClient client(clear);
    const AgtReply r = client.call(QString::fromLatin1(AgtService::ListSeries), builder().listSeries());
    EXPECT_EQ(r.outcome, AgtReply::Outcome::Unreachable);
    EXPECT_EQ(r.message, clear.problem()) << "refused before anything is sent";
}

TEST_F(AgtServiceTest, OverHttpsOnlyATrustedCertificateIsTalkedTo)
{
    QTemporaryDir dir;
    const QString cert = dir.filePath(QStringLiteral("cert.pem"));
    const QString key = dir.filePath(QStringLiteral("key.pem"));
    ASSERT_EQ(TestKeys::quiet({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                                 QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                                 QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                                 QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert}),
              0);
    QFile k(key);
    ASSERT_TRUE(k.open(QIODevice::ReadOnly));
    standIn->stop();
    standIn->setTls(QSslCertificate::fromPath(cert).value(0), QSslKey(k.readAll(), QSsl::Rsa));
    ASSERT_TRUE(standIn->start());
    ASSERT_TRUE(standIn->baseUrl().startsWith(QLatin1String("https://")));

    AgtClient untrusting(endpoint());
    const AgtReply refused = untrusting.call(QString::fromLatin1(AgtService::ListSeries), builder().listSeries());
    EXPECT_EQ(refused.outcome, AgtReply::Outcome::Unreachable) << refused.message.toStdString();
    AgtEndpoint trusting = endpoint();
    trusting.caFile = cert;
    AgtClient client(trusting);
    const AgtReply r = client.call(QString::fromLatin1(AgtService::ListSeries), builder().listSeries());
    EXPECT_TRUE(r.ok()) << r.message.toStdString();
}
