#include "SaftExport.h"

#include "SaftReader.h"
#include "Settings.h"
#include "Version.h"

#include <QSaveFile>

QString SaftExport::periodProblem(const QDate &from, const QDate &to)
{
    if (!from.isValid() || !to.isValid())
        return QStringLiteral("Indique a data inicial e a data final.");
    if (from > to)
        return QStringLiteral("A data inicial é posterior à data final.");
    if (from.year() != to.year())
        return QStringLiteral("O período tem de ficar dentro de um só ano fiscal.");
    return {};
}

SaftSoftware SaftExport::software(const SaftCompany &company)
{
    const QString section = QString::fromLatin1(SettingsSection);
    SaftSoftware s;
    s.validationNumber = company.certificateNumber.isEmpty() ? QStringLiteral("0") : company.certificateNumber;
    s.producerTaxId = Settings::GetSetting(section, QStringLiteral("ProductCompanyTaxID"), company.taxId).trimmed();
    QString producer = Settings::GetSetting(section, QStringLiteral("Producer"), QStringLiteral("Tillbook")).trimmed();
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
    audit.software = software(audit.company);
    audit.created = QDate::currentDate();

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw SaftError(QStringLiteral("Não foi possível gravar o ficheiro %1.").arg(path));
    SaftWriter::write(audit, file);
    if (!file.commit())
        throw SaftError(QStringLiteral("Não foi possível gravar o ficheiro %1.").arg(path));
    return SaftWriter::totals(audit.documents);
}
