/*
 * Turns one period of the shop database into a SAF-T (AO) file. run checks the period, reads
 * everything through SaftReader, reduces the company's taxpayer number to the form the header
 * takes, fills in the program's identity from the "SAFT" settings section and writes the XML with
 * SaftWriter. Every refusal is raised as SaftError carrying a Portuguese message meant for the
 * user. The helpers keep no state; run calls them in that order.
 */
#include "SaftExport.h"

#include "SaftReader.h"
#include "Settings.h"
#include "Version.h"

#include <QRegularExpression>
#include <QSaveFile>

QString SaftExport::periodProblem(const QDate &from, const QDate &to)
{
    // Checks run in order and the first failing one is reported, so the later comparisons only
    // ever see two valid dates.
    if (!from.isValid() || !to.isValid())
        return QStringLiteral("Indique a data inicial e a data final.");
    if (from > to)
        return QStringLiteral("A data inicial é posterior à data final.");
    // Example: 2025-12-01 to 2026-01-31 is refused even though the dates are in order.
    if (from.year() != to.year())
        return QStringLiteral("O período tem de ficar dentro de um só ano fiscal.");
    return {};
}

QString SaftExport::validationNumber(const QString &certificate)
{
    // Example: " 123/AGT/2026 " is returned trimmed as "123/AGT/2026"; "123/AGT/26" or "DEMO"
    // gives "0".
    static const QRegularExpression form(QStringLiteral("^[0-9]+/AGT/[0-9]{4}$"));
    const QString trimmed = certificate.trimmed();
    return form.match(trimmed).hasMatch() ? trimmed : QStringLiteral("0");
}

QString SaftExport::taxRegistrationNumber(const QString &configured)
{
    // Typed as "541 712-3456" or "AO5417123456"
    QString n;
    // Only ASCII letters and digits are kept, upper-cased: "541 712-3456" becomes "5417123456" and
    // "ao5417123456" becomes "AO5417123456".
    for (const QChar c : configured)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            n += c.toUpper();
    // The prefix is dropped only when a digit follows it, so "AO5417123456" becomes "5417123456"
    // while a value such as "AOB…" keeps its letters.
    if (n.startsWith(QLatin1String("AO")) && n.size() > 2 && n.at(2).isDigit())
        n.remove(0, 2);
    // Example: "5417123456" has 10 characters and is kept; "12345" gives "", which run treats as a
    // refusal.
    return n.size() >= 10 && n.size() <= 15 ? n : QString();
}

SaftSoftware SaftExport::software(const SaftCompany &company)
{
    const QString section = QString::fromLatin1(SettingsSection);
    SaftSoftware s;
    s.validationNumber = validationNumber(company.certificateNumber);
    // The producer's number defaults to the company's, which run has already normalised before
    // calling this.
    s.producerTaxId = Settings::GetSetting(section, QStringLiteral("ProductCompanyTaxID"), company.taxId).trimmed();
    QString producer = Settings::GetSetting(section, QStringLiteral("Producer"), QStringLiteral("Tillbook")).trimmed();
    // Example: "Acme/Lda" becomes "AcmeLda" and the ID "Tillbook/AcmeLda"; a value left empty
    // falls back to "Tillbook/Tillbook".
    producer.remove(QLatin1Char('/')); // the schema reads "program/producer"
    s.productId = QStringLiteral("Tillbook/") + (producer.isEmpty() ? QStringLiteral("Tillbook") : producer);
    s.productVersion = QStringLiteral(TILLBOOK_VERSION_TEXT);
    return s;
}

SaftTotals SaftExport::run(const ConnectionParams &params, const QDate &from, const QDate &to, const QString &path)
{
    if (const QString problem = periodProblem(from, to); !problem.isEmpty())
        throw SaftError(problem);
    SaftAudit audit = SaftReader::read(params, from, to);
    // The tax authority files the audit file under this number: without it the file is refused.
    audit.company.taxId = taxRegistrationNumber(audit.company.taxId);
    if (audit.company.taxId.isEmpty())
        throw SaftError(QStringLiteral("Configure o número de contribuinte (NIF) da empresa: 10 a 15 letras ou algarismos."));
    audit.software = software(audit.company);
    // The creation date is the day of the export, not part of the period.
    audit.created = QDate::currentDate();

    // QSaveFile writes beside the target and replaces it only on commit; a throw before commit
    // leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SaftError(QStringLiteral("Não foi possível gravar o ficheiro %1.").arg(path));
    SaftWriter::write(audit, file);
    if (!file.commit())
        throw SaftError(QStringLiteral("Não foi possível gravar o ficheiro %1.").arg(path));
    // Totals come from the sales documents only; the proformas in workDocuments are not counted.
    return SaftWriter::totals(audit.documents);
}
