/*
 * Writes one transfer order to a file. It runs the per-order query on VwFullIBTOrder, turns the
 * rows into ADO recordset XML under fixed column names and saves them through QSaveFile, reporting
 * the outcome as a Result.
 */
#include "IBTOrderExport.h"

#include "AdoRecordsetXml.h"
#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "Recordset.h"

#include <QSaveFile>

IBTOrderExport::Result IBTOrderExport::Write(qint32 orderId, const QString &path, QString &error)
{
    try {
        Sql sql;
        sql << "select * from VwFullIBTOrder where ID = " << orderId << " order by LineID";
        Recordset rows = AppContext.Adapter->query(sql);
        // An id with no rows gives NoOrder before any file is touched.
        if (rows.recordCount() == 0)
            return Result::NoOrder;
        // The readers know the view's columns by the names the shop has always given them.
        static const QStringList names{"ID",     "Date",   "FromWHID", "FromWhName", "ToWHID",
                                       "ToWhName", "Note", "CreatedAt", "LineID",    "ItemID",
                                       "ItemCode", "ItemName", "Pack",  "Qty",       "CompanyName"};
        const QByteArray xml = AdoRecordsetXml::Write(AdoRecordsetXml::ColumnsOf(QStringLiteral("vwfullibtorder"), names), rows);
        QSaveFile file(path);
        // QSaveFile replaces the target only on commit, so an open error, a short write or a
        // failed commit leaves any earlier file as it was.
        if (!file.open(QIODevice::WriteOnly) || file.write(xml) != xml.size() || !file.commit()) {
            error = file.errorString();
            return Result::Failed;
        }
        return Result::Written;
    } catch (const std::exception &e) {
        error = ErrorText(e);
        return Result::Failed;
    }
}
