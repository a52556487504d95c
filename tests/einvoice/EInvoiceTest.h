#pragma once

#include "AgtClient.h"
#include "AgtDocument.h"
#include "AgtJws.h"
#include "AgtRequest.h"
#include "AgtStandIn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

/// Keys made once per test program with the openssl command line (2048-bit RSA): the taxpayer's,
/// a second taxpayer's, the producer's, and one too short to be taken.
struct TestKeys {
    QTemporaryDir dir;
    QString taxpayer;      ///< PEM file of the taxpayer's private key
    QString otherTaxpayer;
    QString software;      ///< the producer's
    QString shortKey;      ///< 1024 bits

    static const TestKeys &get()
    {
        static const TestKeys keys;
        return keys;
    }
    /// The public half of a key file, as a PEM file beside it.
    static QString publicFile(const QString &privateFile)
    {
        const QString out = privateFile + QStringLiteral(".pub");
        if (!QFile::exists(out))
            quiet({QStringLiteral("rsa"), QStringLiteral("-in"), privateFile, QStringLiteral("-pubout"),
                   QStringLiteral("-out"), out});
        return out;
    }
    /// Runs the openssl command line without its chatter; its exit code.
    static int quiet(const QStringList &arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(QStringLiteral("openssl"), arguments);
        p.waitForFinished(60000);
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

private:
    TestKeys()
    {
        const auto make = [this](const char *name, int bits) {
            const QString path = dir.filePath(QString::fromLatin1(name));
            quiet({QStringLiteral("genrsa"), QStringLiteral("-out"), path, QString::number(bits)});
            return path;
        };
        taxpayer = make("taxpayer.pem", 2048);
        otherTaxpayer = make("other.pem", 2048);
        software = make("software.pem", 2048);
        shortKey = make("short.pem", 1024);
    }
};

/// Spins the event loop until `done` holds or `ms` pass; whether it held.
inline bool waitFor(const std::function<bool()> &done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

/// A stand-in of the service that knows the shop "5000000010" (login "loja" / "segredo") with the
/// test taxpayer key and the test producer key, and a client and request builder for that shop.
class StandInTest : public ::testing::Test {
protected:
    static constexpr const char *TaxId = "5000000010";
    static constexpr const char *OtherTaxId = "5000000028";

    void SetUp() override
    {
        const TestKeys &k = TestKeys::get();
        taxpayerKey = AgtKey::fromFile(k.taxpayer);
        softwareKey = AgtKey::fromFile(k.software);
        standIn = std::make_unique<AgtStandIn>();
        standIn->setProcessingMs(0);
        standIn->addTaxpayer({QStringLiteral("loja"), QStringLiteral("segredo"), QString::fromLatin1(TaxId),
                              {AgtKey::fromFile(TestKeys::publicFile(k.taxpayer))}});
        standIn->addTaxpayer({QStringLiteral("outra"), QStringLiteral("segredo2"), QString::fromLatin1(OtherTaxId),
                              {AgtKey::fromFile(TestKeys::publicFile(k.otherTaxpayer))}});
        standIn->addSoftwareKey(AgtKey::fromFile(TestKeys::publicFile(k.software)));
        ASSERT_TRUE(standIn->start());
    }

    [[nodiscard]] AgtEndpoint endpoint(int timeoutMs = 5000) const
    {
        AgtEndpoint e;
        e.baseUrl = QUrl(standIn->baseUrl());
        e.user = QStringLiteral("loja");
        e.password = QStringLiteral("segredo");
        e.timeoutMs = timeoutMs;
        return e;
    }
    [[nodiscard]] AgtRequestBuilder builder() const
    {
        return AgtRequestBuilder(QString::fromLatin1(TaxId), taxpayerKey, softwareKey,
                                 {QStringLiteral("Tillbook"), QStringLiteral("1.0.0"), QStringLiteral("0")});
    }

    /// A valid one-line invoice of the series: 2 x 155 at 14 %.
    [[nodiscard]] static AgtDocument invoice(const QString &series, int number, const QString &type = QStringLiteral("FT"))
    {
        AgtDocument d;
        d.documentNo = QStringLiteral("%1 %2/%3").arg(type, series).arg(number);
        d.documentType = type;
        d.documentDate = QDate::currentDate();
        d.systemEntryDate = QDateTime(QDate::currentDate(), QTime(10, 31, 5));
        d.companyName = QStringLiteral("Consumidor final");
        AgtLine l;
        l.number = 1;
        l.productCode = QStringLiteral("1001");
        l.description = QStringLiteral("Água mineral 1,5 L");
        l.quantity = Decimal::fromInt(2);
        l.unitPrice = *Decimal::parse(u"155");
        l.amount = *Decimal::parse(u"310.00");
        l.credit = type == QLatin1String("NC");
        l.taxes << AgtTax{QStringLiteral("IVA"), QStringLiteral("AO"), QStringLiteral("NOR"), Decimal::fromInt(14),
                          *Decimal::parse(u"43.40"), {}, {}};
        d.lines << l;
        d.netTotal = *Decimal::parse(u"310.00");
        d.taxPayable = *Decimal::parse(u"43.40");
        d.grossTotal = *Decimal::parse(u"353.40");
        return d;
    }

    AgtKey taxpayerKey;
    AgtKey softwareKey;
    std::unique_ptr<AgtStandIn> standIn;
};
