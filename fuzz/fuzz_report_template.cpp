// Report templates are stored in the database and brought by the report exchange file: any bytes
// either read as a template or are refused with a ReportError.
#include "ReportError.h"
#include "ReportTemplate.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        ReportTemplate t = ReportTemplate::fromXml(xml);
        const QStringList included = t.includedReports();
        // Each piece it names is the template itself: a loop the resolver must refuse or end.
        QHash<QString, QByteArray> pieces;
        for (const QString &name : included)
            pieces.insert(name.toLower(), xml);
        t.resolveIncludes(pieces);
    } catch (const ReportError &) {
    }
    return 0;
}
