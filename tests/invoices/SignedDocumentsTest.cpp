/*
 * Tests document signing end to end. Stored invoices, credit notes and proformas must carry
 * signatures that openssl accepts over the scheme's text, each chained on the previous document of
 * its series. SignatureChain::verify and the tillbook-verify program must name exactly the
 * document that was changed behind the server's back, while the server refuses to change signed
 * rows but accepts audited corrections. The fixture signs with the cluster's key. Its helpers
 * rebuild the signed text from stored columns, post an invoice through InvoicePosting and run the
 * tool, and TamperTest repeats one check over a table of changes.
 */
#include "DocumentSigner.h"
#include "InvoiceCorrection.h"
#include "InvoicePosting.h"
#include "InvoiceTest.h"
#include "ProformaDocument.h"
#include "SignatureChain.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

namespace {

/// The signature is checked by the openssl command line, as the tax authority's published
/// procedure checks it, not by the program's own code.
bool opensslVerifies(const QString &keyFile, const QByteArray &text, const QString &hash)
{
    // The public key is derived from the private key file, and the message and the decoded
    // signature are written to a temporary directory that is removed on return. "dgst -sha1
    // -verify" then decides. Any step that fails returns false.
    QTemporaryDir dir;
    const QString pub = dir.filePath(QStringLiteral("pub.pem"));
    const QString msg = dir.filePath(QStringLiteral("msg.txt"));
    const QString sig = dir.filePath(QStringLiteral("msg.sha1"));
    if (QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("rsa"), QStringLiteral("-in"), keyFile,
                                                      QStringLiteral("-pubout"), QStringLiteral("-out"), pub}) != 0)
        return false;
    QFile m(msg);
    QFile s(sig);
    if (!m.open(QIODevice::WriteOnly) || !s.open(QIODevice::WriteOnly))
        return false;
    m.write(text);
    // The stored signature is base64 text, but openssl takes the raw bytes.
    s.write(QByteArray::fromBase64(hash.toLatin1()));
    // Closing flushes both files before openssl reads them.
    m.close();
    s.close();
    return QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("dgst"), QStringLiteral("-sha1"), QStringLiteral("-verify"),
                                                         pub, QStringLiteral("-signature"), sig, msg}) == 0;
}

} // namespace

/// Demo shop, signed by provisioning with the cluster's key (the same key the tests sign with).
class SignedDocumentsTest : public InvoiceTest {
protected:
    void SetUp() override
    {
        InvoiceTest::SetUp();
        keyFile = TestCluster::get().signingKey;
    }

    /// The text the document's signature must cover, as the scheme spells it, built by the server
    /// from the stored columns.
    QByteArray signedText(qint32 id, const QString &previousHash)
    {
        // The text is the issue date, the entry date and time, the code and the total, each
        // followed by ';', with the previous document's signature appended after the last ';'.
        Sql q;
        q << "select to_char(IssueDate, 'YYYY-MM-DD') || ';' || to_char(Inv_Date_Time, 'YYYY-MM-DD\"T\"HH24:MI:SS')"
             " || ';' || CodigoSystema || ';' || Total::text || ';' from Header where ID = " << id;
        return (scalar(q).toString() + previousHash).toUtf8();
    }
    QString hashOf(qint32 id) { return scalar(Sql() << "select coalesce(Hash, '') from Header where ID = " << id).toString(); }
    qint32 idOf(const QString &code) { return scalar(Sql() << "select ID from Header where CodigoSystema = " << code).toInt(); }
    // The code of the earliest document of that type, ordered by year and then number.
    QString firstOf(int type)
    {
        return scalar(Sql() << "select CodigoSystema from Header where InvoiceTypeID = " << type
                            << " order by SysYear, SysNumber limit 1").toString();
    }

    /// An office invoice of one line, paid in cash; its number.
    qint32 postInvoice()
    {
        // One line of 2 × 155 at 14 % tax comes to 310 × 1.14 = 353.40, paid exactly.
        InvoiceDraft d;
        d.accountId = 11;
        d.reference = QStringLiteral("Eng. Paulo Sousa");
        d.userId = 1;
        d.note = QStringLiteral("Material");
        d.jobId = 1;
        d.whId = 1;
        d.lines = {{1, Decimal::fromInt(2), *Decimal::parse(u"155")}};
        d.payments = {{1, 0, *Decimal::parse(u"353.40")}};
        InvoicePosting posting;
        qint32 id = 0;
        QString failure;
        // The result arrives through the Posted and Failed signals, and id is read right after
        // Post returns, so one of them must have fired by then. A failure returns 0 with its text
        // kept in lastFailure.
        QObject::connect(&posting, &InvoicePosting::Posted, [&](qint32 n) { id = n; });
        QObject::connect(&posting, &InvoicePosting::Failed, [&](const QString &t) { failure = t; });
        posting.Post(d);
        lastFailure = failure;
        return id;
    }

    // An empty list means every document verified with the signer loaded from the test's key file.
    QList<ChainFault> verify() { return SignatureChain::verify(adapter(), DocumentSigner::fromFile(keyFile)); }

    /// Runs the tillbook-verify program on this test's database; its exit status (-1 when it did
    /// not end) and what it printed.
    int runVerifyTool(QString &out)
    {
        const TestCluster &c = TestCluster::get();
        QTemporaryDir home;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // XDG_CONFIG_HOME is pointed at the same empty directory so that the tool finds no
        // configuration there either. The database credentials then reach it through PGUSER and
        // PGPASSWORD.
        env.insert(QStringLiteral("HOME"), home.path()); // no settings of the person running the tests
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        env.insert(QStringLiteral("PGUSER"), Settings::databaseUser());
        env.insert(QStringLiteral("PGPASSWORD"), Settings::databasePassword());
        p.setProcessEnvironment(env);
        p.start(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../bin/tillbook-verify")),
                {QStringLiteral("--host"), c.host, QStringLiteral("--port"), QString::number(c.port), QStringLiteral("--database"),
                 databaseName, QStringLiteral("--key"), keyFile});
        // The tool has 60 seconds to finish. Standard error is appended to standard output, and a
        // crash counts as -1 just like a timeout.
        if (!p.waitForFinished(60000))
            return -1;
        out = QString::fromUtf8(p.readAllStandardOutput()) + QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString keyFile;
    QString lastFailure;
};

TEST_F(SignedDocumentsTest, TheFirstDocumentOfASeriesAndACreditNoteSignAsTheSchemeSays)
{
    // Provisioning signed the demo's documents: the first invoice of a series chains on nothing,
    // and so does the first credit note (the demo's return) in its own series "NC".
    const QString firstInvoice = firstOf(1);
    const QString firstCredit = firstOf(2);
    ASSERT_TRUE(firstInvoice.endsWith(QStringLiteral("/1")) && firstInvoice.startsWith(QStringLiteral("FT ")));
    ASSERT_TRUE(firstCredit.endsWith(QStringLiteral("/1")) && firstCredit.startsWith(QStringLiteral("NC ")));
    // The text ends with ';' and nothing after it, because the first document of a series appends
    // no previous signature.
    const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d;\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d;"
                                                  "(FT|NC) \\d{4}/1;\\d+\\.\\d\\d;$"));
    for (const QString &code : {firstInvoice, firstCredit}) {
        SCOPED_TRACE(code.toStdString());
        const qint32 id = idOf(code);
        const QByteArray text = signedText(id, {});
        EXPECT_TRUE(shape.match(QString::fromUtf8(text)).hasMatch()) << text.constData();
        // 172 base64 characters encode 128 bytes, the size of a 1024-bit RSA signature.
        EXPECT_EQ(hashOf(id).size(), 172);
        EXPECT_TRUE(opensslVerifies(keyFile, text, hashOf(id)));
        EXPECT_EQ(scalar(Sql() << "select HashControl from Header where ID = " << id).toString(), QStringLiteral("1"));
    }

    // A reversal made at the screen is a credit note of its own, signed on the last one of "NC";
    // a new invoice chains on the last invoice.
    const qint32 lastCredit = scalar("select ID from Header where InvoiceTypeID = 2 order by SysYear desc, SysNumber desc limit 1").toInt();
    // Both predecessors are taken before anything is posted, so they are what the new invoice and
    // its reversal must chain on.
    const qint32 lastInvoice = scalar("select ID from Header where InvoiceTypeID = 1 order by SysYear desc, SysNumber desc limit 1").toInt();
    const qint32 invoice = postInvoice();
    ASSERT_NE(invoice, 0) << lastFailure.toStdString();
    QString error;
    const qint32 credit = PostReversal(invoice, 1, error);
    ASSERT_NE(credit, 0) << error.toStdString();
    // The invoice chains on the last invoice and the credit note on the last credit note: each
    // series keeps its own chain.
    EXPECT_TRUE(opensslVerifies(keyFile, signedText(invoice, hashOf(lastInvoice)), hashOf(invoice)));
    EXPECT_TRUE(opensslVerifies(keyFile, signedText(credit, hashOf(lastCredit)), hashOf(credit)));
    EXPECT_TRUE(scalar(Sql() << "select CodigoSystema from Header where ID = " << credit).toString().startsWith(QStringLiteral("NC ")));
    EXPECT_EQ(scalar(Sql() << "select ReversesID from Header where ID = " << credit).toInt(), invoice);
    EXPECT_TRUE(verify().isEmpty());
}

TEST_F(SignedDocumentsTest, AlteringASignedFieldMakesTheVerifierNameExactlyThatDocument)
{
    ASSERT_TRUE(verify().isEmpty());
    // A document in the middle of the demo's sales, not the last of its series.
    const qint32 id = scalar("select ID from Header where InvoiceTypeID = 1 order by SysYear, SysNumber offset 4 limit 1").toInt();
    const struct {
        const char *set;
        const char *undo;
    } cases[] = {
        {"IssueDate = IssueDate - 1", "IssueDate = IssueDate + 1"},
        {"Inv_Date_Time = Inv_Date_Time + interval '1 second'", "Inv_Date_Time = Inv_Date_Time - interval '1 second'"},
        {"Total = Total + 0.01", "Total = Total - 0.01"},
        {"CodigoSystema = CodigoSystema || '0'", "CodigoSystema = left(CodigoSystema, -1)"},
        {"Hash = 'A' || substr(Hash, 2)", "Hash = (select Hash from Header where false)"},
    };
    // The signature is kept before any case runs, so every case can restore it whatever its undo
    // does.
    const QString savedHash = hashOf(id);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.set);
        tamper(Sql::text(QStringLiteral("update Header set %1 where ID = %2").arg(QLatin1String(c.set)).arg(id)));
        const QList<ChainFault> faults = verify();
        ASSERT_EQ(faults.size(), 1);
        EXPECT_EQ(faults.first().id, id);
        EXPECT_TRUE(faults.first().text().contains(QStringLiteral("(documento %1)").arg(id))) << faults.first().text().toStdString();
        tamper(Sql::text(QStringLiteral("update Header set %1 where ID = %2").arg(QLatin1String(c.undo)).arg(id)));
        tamper(Sql() << "update Header set Hash = " << savedHash << " where ID = " << id);
        EXPECT_TRUE(verify().isEmpty());
    }
}

TEST_F(SignedDocumentsTest, ADateCorrectionLeavesTheChainVerifying)
{
    // The correction moves Date 20 days back but leaves IssueDate, the date the signature covers.
    // The chain must therefore still verify.
    const qint32 id = scalar("select ID from Header where InvoiceTypeID = 1 order by SysYear, SysNumber offset 2 limit 1").toInt();
    const QDate issued = scalar(Sql() << "select IssueDate from Header where ID = " << id).toDate();
    QString error;
    ASSERT_TRUE(SendInvoiceCorrection(Sql() << "update Header set Date = " << issued.addDays(-20) << " where ID = " << id, error))
        << error.toStdString();
    EXPECT_EQ(scalar(Sql() << "select Date from Header where ID = " << id).toDate(), issued.addDays(-20));
    EXPECT_EQ(scalar(Sql() << "select IssueDate from Header where ID = " << id).toDate(), issued);
    EXPECT_TRUE(verify().isEmpty());
}

TEST_F(SignedDocumentsTest, WithoutAKeyNothingIsStoredAndTheReasonIsShown)
{
    const int before = scalar("select count(*) from Header").toInt();
    // Pointing the key setting at a file that does not exist makes both posting and reversal fail
    // before anything is stored.
    Settings::SaveSetting(QStringLiteral("Signing"), QStringLiteral("KeyFile"), programFolder.filePath(QStringLiteral("none.pem")));
    EXPECT_EQ(postInvoice(), 0);
    EXPECT_TRUE(lastFailure.contains(QStringLiteral("chave de assinatura"))) << lastFailure.toStdString();
    EXPECT_TRUE(lastFailure.contains(QStringLiteral("nao foi gravado")));
    QString error;
    EXPECT_EQ(PostReversal(idOf(firstOf(1)), 1, error), 0);
    EXPECT_TRUE(error.contains(QStringLiteral("chave de assinatura")));
    // The header count is unchanged, so neither the failed invoice nor the failed reversal left a
    // row.
    EXPECT_EQ(scalar("select count(*) from Header").toInt(), before);
}

TEST_F(SignedDocumentsTest, AKeyFileReplacedInPlaceOrANewKeyVersionSignsTheNextDocument)
{
    // The workstation's key is read once, then again whenever the file or the setting changes.
    const QString path = programFolder.filePath(QStringLiteral("shop-key.pem"));
    // The test works on a copy so that it can overwrite the key without touching the cluster's own
    // file.
    ASSERT_TRUE(QFile::copy(keyFile, path));
    Settings::SaveSetting(QStringLiteral("Signing"), QStringLiteral("KeyFile"), path);
    const qint32 first = postInvoice();
    ASSERT_NE(first, 0) << lastFailure.toStdString();
    EXPECT_EQ(scalar(Sql() << "select HashControl from Header where ID = " << first).toString(), QStringLiteral("1"));

    // A new key written over the same file, and a new version: the next document has both.
    ASSERT_TRUE(QFile::remove(path));
    // A fresh 1024-bit key is written at the same path the setting already names.
    ASSERT_EQ(QProcess::execute(QStringLiteral("openssl"), {QStringLiteral("genrsa"), QStringLiteral("-out"), path,
                                                            QStringLiteral("1024")}), 0);
    Settings::SaveSetting(QStringLiteral("Signing"), QStringLiteral("KeyVersion"), QStringLiteral("2"));
    // The guard restores key version 1 when the scope ends, even when an assertion below returns
    // early.
    const auto versionBack = qScopeGuard(
        [] { Settings::SaveSetting(QStringLiteral("Signing"), QStringLiteral("KeyVersion"), QStringLiteral("1")); });
    const qint32 second = postInvoice();
    ASSERT_NE(second, 0) << lastFailure.toStdString();
    const QByteArray text = signedText(second, hashOf(first));
    // The new key verifies the second document and the old key does not. This shows the replaced
    // file was read again before signing.
    EXPECT_TRUE(DocumentSigner::fromFile(path).verify(text, hashOf(second)));
    EXPECT_FALSE(DocumentSigner::fromFile(keyFile).verify(text, hashOf(second)));
    EXPECT_EQ(scalar(Sql() << "select HashControl from Header where ID = " << second).toString(), QStringLiteral("2"));
}

TEST_F(SignedDocumentsTest, ProformasAreSignedInTheirSeriesAndAChangeIsIssuedAsANewProforma)
{
    ProformaDocument doc;
    doc.clientName = QStringLiteral("Hotel Baia");
    doc.note = QStringLiteral("Bebidas");
    // One line of 3 × 155.5 at 14 % tax; the update below changes the quantity to 4.
    doc.lines = {{1, QStringLiteral("000001"), QStringLiteral("AGUA"), Decimal::fromInt(3), *Decimal::parse(u"155.5"),
                  Decimal::fromInt(14)}};
    QString error;
    const qint32 first = ProformaStore::Insert(doc, AppContext.BusinessDate, error);
    ASSERT_NE(first, 0) << error.toStdString();
    doc.lines.first().qty = Decimal::fromInt(4);
    const qint32 second = ProformaStore::Update(first, doc, AppContext.BusinessDate, error);
    ASSERT_NE(second, 0) << error.toStdString();
    // Update issues a new proforma with its own ID rather than changing the first, which stays
    // stored and signed.
    EXPECT_NE(second, first);
    EXPECT_EQ(scalar(Sql() << "select count(*) from Proforma where Hash is not null and ID in (" << first << ", " << second << ")").toInt(), 2);
    // 3 × 155.5 = 466.50 plus 14 % is 531.81; 4 × 155.5 = 622 plus 14 % is 709.08.
    EXPECT_EQ(Decimal::fromVariant(scalar(Sql() << "select Total from Proforma where ID = " << first)).toFixed(2), QStringLiteral("531.81")) << "466.50 and its IVA";
    EXPECT_EQ(Decimal::fromVariant(scalar(Sql() << "select Total from Proforma where ID = " << second)).toFixed(2), QStringLiteral("709.08"));
    EXPECT_TRUE(scalar(Sql() << "select CodigoSystema from Proforma where ID = " << second).toString().startsWith(QStringLiteral("PP ")));
    EXPECT_TRUE(verify().isEmpty());
    tamper(Sql() << "update Proforma set Total = 1 where ID = " << first);
    const QList<ChainFault> faults = verify();
    ASSERT_EQ(faults.size(), 1);
    // The fault's kind is "P", for a proforma, and its ID is the first proforma, the one changed.
    EXPECT_EQ(faults.first().kind, QStringLiteral("P"));
    EXPECT_EQ(faults.first().id, first);
}

TEST_F(SignedDocumentsTest, TheVerifyToolSaysOkOrNamesTheBrokenDocumentWithAFailingStatus)
{
    QString out;
    // Before any change the tool exits with 0 and prints only "OK".
    EXPECT_EQ(runVerifyTool(out), 0) << out.toStdString();
    EXPECT_EQ(out, QStringLiteral("OK\n"));

    const qint32 id = scalar("select ID from Header where InvoiceTypeID = 1 order by SysYear, SysNumber offset 3 limit 1").toInt();
    const QString code = scalar(Sql() << "select CodigoSystema from Header where ID = " << id).toString();
    const Decimal total = Decimal::fromVariant(scalar(Sql() << "select Total from Header where ID = " << id));
    tamper(Sql() << "update Header set Total = Total * 10 where ID = " << id);
    EXPECT_EQ(runVerifyTool(out), 1);
    // The reported total is ten times the stored one, and the sum of the lines still gives the
    // original total.
    EXPECT_EQ(out, QStringLiteral("%1 (documento %2): o total (%3) nao e a soma das linhas (%4)\n")
                       .arg(code)
                       .arg(id)
                       .arg((total * Decimal(10)).toFixed(2), total.toFixed(2)));
}

TEST_F(SignedDocumentsTest, TheServerRefusesChangingASignedDocumentButTakesTheCorrections)
{
    // Offset 2 takes a signed invoice that is not the first; its first line and the first signed
    // proforma are the targets below.
    const qint32 id = scalar("select ID from Header where InvoiceTypeID = 1 and Hash is not null order by ID offset 2 limit 1").toInt();
    const qint32 line = scalar(Sql() << "select min(ID) from InvoiceLine where InvoiceID = " << id).toInt();
    const qint32 proforma = scalar("select min(ID) from Proforma where Hash is not null").toInt();
    const char *refused[] = {
        "update Header set Total = Total + 1 where ID = %1",
        "update Header set CustomerTaxID = '5409999999' where ID = %1",
        "update Header set CustomerName = 'OUTRO' where ID = %1",
        "update Header set AccountID = 11 where ID = %1",
        "update Header set IssueDate = IssueDate - 1 where ID = %1",
        "update Header set Note = 'outra' where ID = %1",
        "delete from Header where ID = %1",
        "update InvoiceLine set Qty = Qty + 1 where ID = %2",
        "update InvoiceLine set ItemID = 6 where ID = %2",
        "delete from InvoiceLine where ID = %2",
        "insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice) values (%1, 1, 1, 155)",
        "insert into InvoiceLine (InvoiceID, ItemID, Qty, SellingPrice, TaxPercentage) values (%1, 1, 1, 155, 14)",
        "update Proforma set ClientName = 'OUTRO' where ID = %3",
        "delete from Proforma where ID = %3",
        "update ProformaDetail set Qty = Qty + 1 where ProformaID = %3",
        "insert into ProformaDetail (ProformaID, ItemID, Qty, Price, TaxPercentage) values (%3, 1, 1, 155, 14)",
    };
    for (const char *statement : refused) {
        // Each marker is replaced by name rather than with arg(). arg() fills the lowest marker
        // present, so a statement with only %2 would otherwise receive the invoice ID.
        const QString sql = QString::fromLatin1(statement)
                                .replace(QStringLiteral("%1"), QString::number(id))
                                .replace(QStringLiteral("%2"), QString::number(line))
                                .replace(QStringLiteral("%3"), QString::number(proforma));
        SCOPED_TRACE(sql.toStdString());
        QString error;
        qint32 ignored = 0;
        EXPECT_FALSE(adapter().Exec(Sql::text(sql), error, ignored, true, 5));
        // Every refusal, whether an update, a delete or an insert, on headers, lines or proformas,
        // must carry the "esta assinado" text.
        EXPECT_TRUE(error.contains(QStringLiteral("esta assinado"))) << error.toStdString();
    }
    // The corrections the invoice browser offers, audited.
    QString error;
    // Date, contact, job and warehouse are the fields the corrections may change, and each one
    // writes its own audit row.
    for (const char *correction : {"update Header set Date = Date - 3 where ID = %1", "update Header set ContactName = 'OUTRO' where ID = %1",
                                   "update Header set JobID = 4 where ID = %1", "update Header set WhID = 2 where ID = %1"}) {
        SCOPED_TRACE(correction);
        EXPECT_TRUE(SendInvoiceCorrection(Sql::text(QString::fromLatin1(correction).arg(id)), error)) << error.toStdString();
    }
    // Four corrections give four audit rows for this invoice.
    EXPECT_EQ(scalar(Sql() << "select count(*) from InvoiceCorrection where InvoiceID = " << id).toInt(), 4);
    EXPECT_TRUE(verify().isEmpty());
}

/// A change behind the server's back, and what the verifier must call it.
struct Tamper {
    // The name also serves as the test's suffix in the parameterised suite.
    const char *name;
    const char *sql; ///< %1 the middle invoice, %2 its first line, %3 the last invoice, %4 a proforma
    ChainFault::Problem problem;
    const char *reason;
    // Only the last-deleted case sets this flag.
    bool onLast; ///< the fault is reported at the last invoice (else at the middle one)
};

// The signing fixture combined with gtest's parameter, so each Tamper entry runs the same test
// body.
class TamperTest : public SignedDocumentsTest, public ::testing::WithParamInterface<Tamper> {};

TEST_P(TamperTest, TheVerifierNamesTheChangeAndTheDocument)
{
    const Tamper &t = GetParam();
    const qint32 middle = scalar("select ID from Header where InvoiceTypeID = 1 order by SysYear, SysNumber offset 4 limit 1").toInt();
    const qint32 last = scalar("select ID from Header where InvoiceTypeID = 1 order by SysYear desc, SysNumber desc limit 1").toInt();
    const qint32 line = scalar(Sql() << "select min(ID) from InvoiceLine where InvoiceID = " << middle).toInt();
    const qint32 proforma = scalar("select min(ID) from Proforma").toInt();
    const QString lastNo = scalar(Sql() << "select CodigoSystema from Header where ID = " << last).toString();
    QString out;
    // The tool must report the untouched demo as intact first, so a failure afterwards can come
    // only from the change.
    ASSERT_EQ(runVerifyTool(out), 0) << out.toStdString();

    tamper(Sql::text(QString::fromLatin1(t.sql)
                         .replace(QStringLiteral("%1"), QString::number(middle))
                         .replace(QStringLiteral("%2"), QString::number(line))
                         .replace(QStringLiteral("%3"), QString::number(last))
                         .replace(QStringLiteral("%4"), QString::number(proforma))));

    const QList<ChainFault> faults = verify();
    // Exactly one fault; when there are more, the first is printed to help the diagnosis.
    ASSERT_EQ(faults.size(), 1) << (faults.isEmpty() ? std::string() : faults.first().text().toStdString());
    EXPECT_EQ(faults.first().problem, t.problem) << faults.first().text().toStdString();
    EXPECT_EQ(runVerifyTool(out), 1);
    EXPECT_TRUE(out.contains(QString::fromUtf8(t.reason))) << out.toStdString();
    // A deleted last document has no successor that could miss it, so it is reported under the
    // last number of the series and not under an ID.
    if (t.problem == ChainFault::Problem::MissingLast) {
        EXPECT_TRUE(out.startsWith(lastNo + QLatin1Char(':'))) << out.toStdString();
    } else {
        // a deleted document is missed at the one that follows it
        const qint32 at = t.problem == ChainFault::Problem::MissingNumber
                              ? scalar(Sql() << "select min(ID) from Header where InvoiceTypeID = 1 and ID > " << middle).toInt()
                              : (t.onLast ? last : middle);
        EXPECT_EQ(faults.first().id, at);
        EXPECT_TRUE(out.contains(QStringLiteral("(documento %1)").arg(at))) << out.toStdString();
    }
}

// The generator names each instance after its Tamper name, so a failure reports, for example,
// TotalChanged.
INSTANTIATE_TEST_SUITE_P(
    Tampers, TamperTest,
    ::testing::Values(
        // the same total: another item on the same line
        Tamper{"LineChanged", "update InvoiceLine set ItemID = case when ItemID = 6 then 7 else 6 end where ID = %2",
               ChainFault::Problem::Lines, "as linhas foram alteradas", false},
        Tamper{"ClientChanged", "update Header set CustomerTaxID = '5409999999', CustomerName = 'OUTRO CLIENTE' where ID = %1",
               ChainFault::Problem::Client, "o cliente foi alterado", false},
        Tamper{"TotalChanged", "update Header set Total = Total + 100 where ID = %1", ChainFault::Problem::Total,
               "nao e a soma das linhas", false},
        Tamper{"MiddleDeleted", "delete from Header where ID = %1", ChainFault::Problem::MissingNumber, "falta o documento n.º",
               false},
        Tamper{"LastDeleted", "delete from Header where ID = %3", ChainFault::Problem::MissingLast, "falta o ultimo documento da serie",
               true},
        Tamper{"DateMovedBack", "update Header set IssueDate = IssueDate - 30 where ID = %1", ChainFault::Problem::DateOrder,
               "datas fora de ordem", false},
        Tamper{"EntryMovedBack", "update Header set Inv_Date_Time = Inv_Date_Time - interval '1 day' where ID = %1",
               ChainFault::Problem::DateOrder, "datas fora de ordem", false}),
    [](const ::testing::TestParamInfo<Tamper> &info) { return std::string(info.param.name); });
