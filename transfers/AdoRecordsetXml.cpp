/*
 * Turns rows of a database relation into the XML persistence format of ADO recordsets. ColumnsOf
 * reads a relation's columns from pg_attribute and maps each type oid and type modifier to an
 * AdoColumn. Write takes those columns and a Recordset and emits the namespace header, one
 * s:AttributeType per column built by attr and datatype, then one z:row per row whose values come
 * from valueText. Every value and schema name passes through EscapeAttribute, and the whole text
 * is returned as UTF-8.
 */
#include "AdoRecordsetXml.h"

#include "Adapter.h"
#include "AppContext.h"
#include "Decimal.h"
#include "Recordset.h"

#include <QDateTime>

namespace {

// PostgreSQL type oids of the columns the shop's views carry.
constexpr unsigned BoolOid = 16, Int8Oid = 20, Int2Oid = 21, Int4Oid = 23, Float4Oid = 700, Float8Oid = 701,
                   DateOid = 1082, TimestampOid = 1114, TimestampTzOid = 1184, NumericOid = 1700, VarcharOid = 1043,
                   BpcharOid = 1042;

// Builds one single-quoted attribute with a leading blank and an escaped value, so
// attr("rs:number", "3") gives " rs:number='3'".
QString attr(const char *name, const QString &value)
{
    return QStringLiteral(" %1='%2'").arg(QLatin1String(name), AdoRecordsetXml::EscapeAttribute(value));
}

// Widths and precisions are fixed per Kind; only Number, and String with a bound, take figures
// from the column. rs:maybenull is written only for a not-null column.
QString datatype(const AdoColumn &c)
{
    using K = AdoColumn::Kind;
    QString d = QStringLiteral("<s:datatype");
    switch (c.kind) {
    case K::Int2: d += QStringLiteral(" dt:type='i2' dt:maxLength='2' rs:precision='5' rs:fixedlength='true'"); break;
    case K::Int4: d += QStringLiteral(" dt:type='int' dt:maxLength='4' rs:precision='10' rs:fixedlength='true'"); break;
    case K::Int8: d += QStringLiteral(" dt:type='i8' dt:maxLength='8' rs:precision='19' rs:fixedlength='true'"); break;
    case K::Number:
        d += QStringLiteral(" dt:type='number' rs:dbtype='numeric' dt:maxLength='19' rs:scale='%1' rs:precision='%2' "
                            "rs:fixedlength='true'")
                 .arg(c.scale)
                 .arg(c.precision);
        break;
    case K::DateTime:
        d += QStringLiteral(" dt:type='dateTime' rs:dbtype='timestamp' dt:maxLength='16' rs:scale='3' rs:precision='23' "
                            "rs:fixedlength='true'");
        break;
    case K::Boolean: d += QStringLiteral(" dt:type='boolean' dt:maxLength='2' rs:fixedlength='true'"); break;
    case K::Float: d += QStringLiteral(" dt:type='float' dt:maxLength='8' rs:precision='15' rs:fixedlength='true'"); break;
    case K::String:
        // A positive maxLength gives a bounded string; 0 marks unbounded text, described as a long
        // string of the largest length.
        if (c.maxLength > 0)
            d += QStringLiteral(" dt:type='string' dt:maxLength='%1'").arg(c.maxLength);
        else
            d += QStringLiteral(" dt:type='string' dt:maxLength='1073741823' rs:long='true'");
        break;
    }
    if (!c.nullable)
        d += QStringLiteral(" rs:maybenull='false'");
    return d + QStringLiteral("/>");
}

// Text for one non-null value as the schema's type expects it; String and the three integer kinds
// fall to QVariant::toString.
QString valueText(const AdoColumn &c, const QVariant &v)
{
    using K = AdoColumn::Kind;
    switch (c.kind) {
    case K::DateTime: {
        // A date column may arrive as a QDate and is written as that day's midnight; the output
        // carries whole seconds only, with no fraction or offset.
        const QDateTime t = v.metaType().id() == QMetaType::QDate ? v.toDate().startOfDay() : v.toDateTime();
        return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    }
    case K::Number: return Decimal::fromVariant(v).toString();
    case K::Boolean: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    // 15 significant digits match rs:precision='15'; 'g' turns very large or small values into
    // exponent form, e.g. 1e20 gives "1e+20".
    case K::Float: return QString::number(v.toDouble(), 'g', 15);
    default: return v.toString();
    }
}

} // namespace

// attnum > 0 leaves out system columns, attisdropped leaves out dropped ones, and the attnum order
// gives the column order. An unknown relation makes to_regclass null, so no rows match and the
// list is empty.
QList<AdoColumn> AdoRecordsetXml::ColumnsOf(const QString &relation, const QStringList &names)
{
    Sql sql;
    sql << "select attname, atttypid::int as typid, atttypmod, attnotnull from pg_attribute where attrelid = "
           "to_regclass("
        << relation << ") and attnum > 0 and not attisdropped order by attnum";
    Recordset rs = AppContext.Adapter->query(sql);
    QList<AdoColumn> columns;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        AdoColumn c;
        c.name = rs.text(QStringLiteral("attname"));
        // When several entries of names match without regard to case, the last one gives the
        // spelling.
        for (const QString &n : names)
            if (n.compare(c.name, Qt::CaseInsensitive) == 0)
                c.name = n;
        c.nullable = !rs.flag(QStringLiteral("attnotnull"));
        // atttypmod is -1 when the type has no modifier, which the typmod >= 4 checks below catch.
        const int typmod = rs.value(QStringLiteral("atttypmod")).toInt();
        switch (unsigned(rs.value(QStringLiteral("typid")).toInt())) {
        case Int2Oid: c.kind = AdoColumn::Kind::Int2; break;
        case Int4Oid: c.kind = AdoColumn::Kind::Int4; break;
        case Int8Oid: c.kind = AdoColumn::Kind::Int8; break;
        case BoolOid: c.kind = AdoColumn::Kind::Boolean; break;
        case Float4Oid:
        case Float8Oid: c.kind = AdoColumn::Kind::Float; break;
        case DateOid:
        case TimestampOid:
        case TimestampTzOid: c.kind = AdoColumn::Kind::DateTime; break;
        case NumericOid:
            c.kind = AdoColumn::Kind::Number;
            // A numeric without its own size (a computed column) is described as the widest the
            // shop stores.
            c.precision = typmod >= 4 ? ((typmod - 4) >> 16) & 0xffff : 38;
            c.scale = typmod >= 4 ? (typmod - 4) & 0xffff : 10;
            break;
        case VarcharOid:
        // varchar(40) has typmod 44 and gives maxLength 40; a varchar without a length has -1 and
        // gives 0, unbounded. Both kinds keep the default String kind.
        case BpcharOid: c.maxLength = typmod >= 4 ? typmod - 4 : 0; break;
        default: break; // text, citext and the rest: unbounded strings
        }
        columns << c;
    }
    return columns;
}

// Each character maps to at most one reference, so "a\tb" becomes "a&#x9;b"; the reserve is only a
// lower bound.
QString AdoRecordsetXml::EscapeAttribute(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '\'': out += QStringLiteral("&apos;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        // A reader normalises raw line breaks and tabs in an attribute to blanks.
        case '\n': out += QStringLiteral("&#xA;"); break;
        case '\r': out += QStringLiteral("&#xD;"); break;
        case '\t': out += QStringLiteral("&#x9;"); break;
        default:
            if (ch.unicode() < 0x20)
                break; // not allowed in XML 1.0 at all
            out += ch;
        }
    }
    return out;
}

// The rows cursor is walked from its first row to eof, so it is left at eof afterwards.
QByteArray AdoRecordsetXml::Write(const QList<AdoColumn> &columns, Recordset &rows)
{
    QString x;
    x += QStringLiteral("<xml xmlns:s='uuid:BDC6E3F0-6DA3-11d1-A2A3-00AA00C14882'\n"
                        "\txmlns:dt='uuid:C2F41010-65B3-11d1-A29F-00AA00C14882'\n"
                        "\txmlns:rs='urn:schemas-microsoft-com:rowset'\n"
                        "\txmlns:z='#RowsetSchema'>\n"
                        "<s:Schema id='RowsetSchema'>\n"
                        "\t<s:ElementType name='row' content='eltOnly'>\n");
    for (int i = 0; i < columns.size(); ++i) {
        const AdoColumn &c = columns.at(i);
        // rs:number is the 1-based position in columns, which must list the fields in the order
        // the reader is to number them.
        x += QStringLiteral("\t\t<s:AttributeType") + attr("name", c.name) + attr("rs:number", QString::number(i + 1));
        if (c.nullable)
            x += QStringLiteral(" rs:nullable='true'");
        x += QStringLiteral(" rs:writeunknown='true'>\n\t\t\t") + datatype(c) + QStringLiteral("\n\t\t</s:AttributeType>\n");
    }
    x += QStringLiteral("\t\t<s:extends type='rs:rowbase'/>\n"
                        "\t</s:ElementType>\n"
                        "</s:Schema>\n"
                        "<rs:data>\n");
    for (rows.moveFirst(); !rows.eof(); rows.moveNext()) {
        x += QStringLiteral("\t<z:row");
        for (const AdoColumn &c : columns) {
            // Fields are looked up by the column's name as spelled in columns; a Null value gets
            // no attribute at all, which the reader takes as Null.
            const QVariant v = rows.value(c.name);
            if (!v.isNull())
                x += QLatin1Char(' ') + c.name + QStringLiteral("='") + EscapeAttribute(valueText(c, v)) + QLatin1Char('\'');
        }
        x += QStringLiteral("/>\n");
    }
    x += QStringLiteral("</rs:data>\n</xml>\n");
    return x.toUtf8();
}
