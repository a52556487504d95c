#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

class Recordset;

/// A column as the row-set XML describes it in its schema section.
struct AdoColumn {
    enum class Kind { Int2, Int4, Int8, Number, DateTime, Boolean, Float, String };
    QString name;          ///< the attribute name of its values in each z:row
    Kind kind = Kind::String;
    int maxLength = 0;     ///< strings: characters, 0 for unbounded text
    int precision = 0;     ///< numbers: digits in all
    int scale = 0;         ///< numbers: digits after the point
    bool nullable = true;
};

/// Writes rows in the XML persistence format of ADO recordsets, the format the head office's
/// programs read back as a recordset: the namespaces s:, dt:, rs: and z:, the schema section
/// `s:Schema id='RowsetSchema'` describing each column, then `rs:data` with one `z:row` per row
/// whose attributes are the row's values (a Null value is left out). Dates are written
/// yyyy-mm-ddThh:mm:ss, numbers with a point and no grouping; the text is UTF-8.
class AdoRecordsetXml {
public:
    /// The columns of a table or view as the catalogue of the connected database gives them, in
    /// column order. `names` gives the spelling of each column (matched without regard to case);
    /// a column not named there keeps the catalogue's spelling. @throw DbError
    [[nodiscard]] static QList<AdoColumn> ColumnsOf(const QString &relation, const QStringList &names = {});

    /// The whole document for `rows`, whose fields are read by the columns' names.
    [[nodiscard]] static QByteArray Write(const QList<AdoColumn> &columns, Recordset &rows);

    /// A value as an XML attribute holds it: & < > ' " and line breaks and tabs as references.
    [[nodiscard]] static QString EscapeAttribute(const QString &text);
};
