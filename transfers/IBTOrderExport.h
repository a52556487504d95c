#pragma once

#include <QString>

/// One transfer order written to a file as the head office reads it: every row and column of
/// VwFullIBTOrder for the order, in the ADO recordset XML format.
class IBTOrderExport {
public:
    enum class Result { Written, NoOrder, Failed };
    /// Writes the file (replacing one that is there); NoOrder when the view has no row for it,
    /// Failed with `error` set when the query or the file failed.
    [[nodiscard]] static Result Write(qint32 orderId, const QString &path, QString &error);
};
