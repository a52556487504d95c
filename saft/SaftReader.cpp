#include "SaftReader.h"

#include "Recordset.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace {

/// The documents of the period: those the server has given their series number, by the date
/// they were issued (and signed) with.
Sql inPeriod(const QDate &from, const QDate &to)
{
    Sql q;
    q << " coalesce(h.IssueDate, h.Date) between " << from << " and " << to << " and h.CodigoSystema is not null ";
    return q;
}

Recordset fetch(PgConnection &db, const Sql &sql) { return Recordset(db.execSingle(sql)); }

QString cityOf(const QString &address)
{
    const QString last = address.section(QLatin1Char(','), -1).trimmed();
    return last;
}

QString paymentMechanism(int typeId, const QString &name)
{
    if (typeId == 1)
        return QStringLiteral("NU");
    if (typeId == 2)
        return QStringLiteral("CD"); // Multicaixa is a debit card
    const QString n = name.toUpper();
    if (n.contains(QLatin1String("TRANSF")))
        return QStringLiteral("TB");
    if (n.contains(QLatin1String("CHEQUE")))
        return QStringLiteral("CH");
    if (n.contains(QLatin1String("NUMERARIO")) || n.contains(QLatin1String("DINHEIRO")))
        return QStringLiteral("NU");
    return QStringLiteral("OU");
}

SaftCompany readCompany(PgConnection &db)
{
    Recordset rs = fetch(db, "select CompanyName, Contribuinte, Address, Tel, Fax, CertificateNumber from Config where ID = 1");
    SaftCompany c;
    if (rs.recordCount() == 0)
        return c;
    rs.moveFirst();
    c.name = rs.text(QStringLiteral("CompanyName"));
    c.taxId = rs.text(QStringLiteral("Contribuinte")).trimmed();
    c.address = rs.text(QStringLiteral("Address"));
    c.city = cityOf(c.address);
    c.telephone = rs.text(QStringLiteral("Tel"));
    c.fax = rs.text(QStringLiteral("Fax"));
    c.certificateNumber = rs.text(QStringLiteral("CertificateNumber")).trimmed();
    return c;
}

} // namespace

QString SaftReader::exemptionCode(const QString &entryCode, const QString &reason, bool ivaApplied)
{
    if (!entryCode.trimmed().isEmpty())
        return entryCode.trimmed().toUpper();
    static const QRegularExpression paragraph(
        QStringLiteral("al[ií]nea\\s+([a-z])\\)\\s+do\\s+n\\.?\\s*[oº°]?\\s*1\\s+do\\s+artigo\\s+12"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = paragraph.match(reason);
    if (m.hasMatch()) {
        const int index = m.captured(1).toLower().at(0).unicode() - u'a';
        return QStringLiteral("M%1").arg(10 + index);
    }
    return ivaApplied ? QStringLiteral("M00") : QStringLiteral("M04");
}

SaftAudit SaftReader::read(const ConnectionParams &params, const QDate &from, const QDate &to)
{
    PgConnection db(params);
    db.exec("start transaction isolation level repeatable read, read only");

    SaftAudit a;
    a.from = from;
    a.to = to;
    a.company = readCompany(db);

    // Documents, in the order of their series and numbers.
    Sql docs;
    docs << "select h.ID, h.CodigoSystema, coalesce(h.IssueDate, h.Date) as Date, h.Inv_Date_Time, h.Total, h.Hash, h.HashControl, h.AccountID, "
            "a.Name as AccountName, nullif(trim(a.Contribuinte), '') as CustomerTaxID, t.Prefix, t.StockDirection, "
            "r.CodigoSystema as Corrects, u.Name as UserName "
            "from Header h join InvoiceType t on t.ID = h.InvoiceTypeID join Account a on a.ID = h.AccountID "
            "left join Header r on r.ID = h.ReversesID left join \"user\" u on u.ID = h.UserID where"
         << inPeriod(from, to) << "order by t.Prefix, h.SysYear, h.SysNumber, h.ID";
    Recordset rs = fetch(db, docs);
    QHash<int, int> byId; // Header.ID -> position in a.documents
    QSet<QString> customersSeen;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaftDocument d;
        d.number = rs.text(QStringLiteral("CodigoSystema"));
        const QString prefix = rs.text(QStringLiteral("Prefix")).trimmed().toUpper();
        d.creditNote = prefix == u"NC" || rs.decimal(QStringLiteral("StockDirection")) > 0;
        d.type = prefix.isEmpty() ? (d.creditNote ? QStringLiteral("NC") : QStringLiteral("FT")) : prefix;
        d.hash = rs.text(QStringLiteral("Hash"));
        d.hashControl = rs.text(QStringLiteral("HashControl"));
        d.sourceId = rs.text(QStringLiteral("UserName"));
        d.corrects = rs.text(QStringLiteral("Corrects"));
        d.date = rs.value(QStringLiteral("Date")).toDate();
        d.entered = rs.value(QStringLiteral("Inv_Date_Time")).toDateTime();
        d.gross = rs.decimal(QStringLiteral("Total"));
        const QString taxId = rs.text(QStringLiteral("CustomerTaxID"));
        if (taxId.isEmpty()) {
            d.customerId = QString::fromLatin1(FinalConsumerId);
            if (!customersSeen.contains(d.customerId))
                a.customers.append({d.customerId, QString::fromLatin1(FinalConsumerTaxId), QString::fromUtf8(FinalConsumerName)});
        } else {
            d.customerId = rs.text(QStringLiteral("AccountID"));
            if (!customersSeen.contains(d.customerId))
                a.customers.append({d.customerId, taxId, rs.text(QStringLiteral("AccountName"))});
        }
        customersSeen.insert(d.customerId);
        byId.insert(rs.value(QStringLiteral("ID")).toInt(), int(a.documents.size()));
        a.documents.append(d);
    }

    // Lines. The amount without tax is the stored amount with tax less the stored tax, so that
    // lines, tax and totals add up to the stored total to the cent.
    Sql lines;
    lines << "select l.InvoiceID, i.Code, i.Name, i.Pack, l.Qty, l.SellingPrice, l.TaxPercentage, l.TaxAmount, "
             "l.LineTotal, l.TaxCode, l.TaxType, l.MotivoIsencao, te.CodigoIsencao "
             "from InvoiceLine l join Header h on h.ID = l.InvoiceID join Item i on i.ID = l.ItemID "
             "left join TaxTableEntry te on te.ID = l.TaxID where"
          << inPeriod(from, to) << "order by l.InvoiceID, l.ID";
    struct Used {
        QString type, code;
        Decimal rate;
    };
    QList<Used> used;
    rs = fetch(db, lines);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaftLine l;
        l.productCode = rs.text(QStringLiteral("Code"));
        l.description = rs.text(QStringLiteral("Name"));
        // The pack is a unit ("KG", "CX") or a size ("50CL"); a size sells by the unit.
        static const QRegularExpression unitWord(QStringLiteral("^[A-Za-z]{1,20}$"));
        const QString pack = rs.text(QStringLiteral("Pack")).trimmed();
        l.unit = unitWord.match(pack).hasMatch() ? pack.toUpper() : QStringLiteral("UN");
        l.quantity = rs.decimal(QStringLiteral("Qty"));
        l.unitPrice = rs.decimal(QStringLiteral("SellingPrice"));
        l.rate = rs.decimal(QStringLiteral("TaxPercentage"));
        l.tax = rs.decimal(QStringLiteral("TaxAmount"));
        l.net = rs.decimal(QStringLiteral("LineTotal")) - l.tax;
        const QString type = rs.text(QStringLiteral("TaxType")).trimmed();
        l.taxType = type.isEmpty() ? QStringLiteral("IVA") : type;
        const QString code = rs.text(QStringLiteral("TaxCode")).trimmed();
        l.taxCode = !code.isEmpty() ? code : (l.rate.isZero() ? QStringLiteral("ISE") : QStringLiteral("NOR"));
        if (l.rate.isZero()) {
            l.exemptionReason = rs.text(QStringLiteral("MotivoIsencao"));
            // A line has a tax code only when the shop applied IVA to it.
            l.exemptionCode = exemptionCode(rs.text(QStringLiteral("CodigoIsencao")), l.exemptionReason, !code.isEmpty());
        }
        const auto it = byId.constFind(rs.value(QStringLiteral("InvoiceID")).toInt());
        if (it == byId.constEnd())
            continue;
        a.documents[*it].lines.append(l);
        used.append({l.taxType, l.taxCode, l.rate});
    }

    Sql payments;
    payments << "select p.InvoiceID, p.PaymentTypeID, pt.Name, p.Amount from InvoicePayments p "
                "join PaymentType pt on pt.ID = p.PaymentTypeID join Header h on h.ID = p.InvoiceID where"
             << inPeriod(from, to) << "order by p.InvoiceID, p.ID";
    rs = fetch(db, payments);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const auto it = byId.constFind(rs.value(QStringLiteral("InvoiceID")).toInt());
        if (it != byId.constEnd())
            a.documents[*it].payments.append(
                {paymentMechanism(rs.value(QStringLiteral("PaymentTypeID")).toInt(), rs.text(QStringLiteral("Name"))),
                 rs.decimal(QStringLiteral("Amount"))});
    }

    Sql products;
    products << "select i.Code, i.Name, f.Name as FamilyName, "
                "(select min(b.BarCode::text) from ItemBarCode b where b.ItemID = i.ID) as BarCode "
                "from Item i left join Family f on f.ID = i.FamilyID where i.ID in ("
                "select l.ItemID from InvoiceLine l join Header h on h.ID = l.InvoiceID where"
             << inPeriod(from, to) << ") order by i.Code";
    rs = fetch(db, products);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        a.products.append({rs.text(QStringLiteral("Code")), rs.text(QStringLiteral("FamilyName")),
                           rs.text(QStringLiteral("Name")), rs.text(QStringLiteral("BarCode"))});

    // The tax table, and an entry for every rate the lines use that the table does not hold
    // (a line keeps the rate it was sold at after the table changed).
    rs = fetch(db, "select Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration from TaxTableEntry "
                   "where nullif(trim(Codigo), '') is not null order by ID");
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaftTaxEntry t;
        t.code = rs.text(QStringLiteral("Codigo")).trimmed();
        const QString type = rs.text(QStringLiteral("Tipo")).trimmed();
        if (!type.isEmpty())
            t.type = type;
        const QString region = rs.text(QStringLiteral("Pais")).trimmed();
        if (!region.isEmpty())
            t.region = region;
        t.description = rs.text(QStringLiteral("Descr"));
        t.expiration = rs.value(QStringLiteral("Expiration")).toDate();
        if (!rs.isNull(QStringLiteral("Percentagem")) || rs.isNull(QStringLiteral("Montante")))
            t.percentage = rs.decimal(QStringLiteral("Percentagem"));
        t.amount = rs.decimal(QStringLiteral("Montante"));
        a.taxes.append(t);
    }
    for (const Used &u : used) {
        const bool listed = std::any_of(a.taxes.cbegin(), a.taxes.cend(), [&](const SaftTaxEntry &t) {
            return t.type == u.type && t.code == u.code && t.percentage && *t.percentage == u.rate;
        });
        if (listed)
            continue;
        SaftTaxEntry t;
        t.type = u.type;
        t.code = u.code;
        t.percentage = u.rate;
        t.description = u.rate.isZero() ? QStringLiteral("Isento") : QStringLiteral("%1 %2 %").arg(u.type, u.rate.toString());
        a.taxes.append(t);
    }

    db.exec("commit");
    return a;
}
