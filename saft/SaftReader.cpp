/*
 * Reads all the data of one SAF-T period from the shop database into a SaftAudit, inside one
 * repeatable-read, read-only transaction so the separate queries see a single snapshot. read runs
 * its queries in a fixed order: the company, sales document headers, their lines, their payments,
 * proforma headers and lines, the items used, then the tax table. Headers are read first and
 * indexed by database ID (byId, byProforma) so lines and payments fetched separately can be
 * attached to their document. Customers are collected once each as documents are read, and every
 * tax type, code and rate a line uses is kept so that entries missing from the tax table can be
 * added at the end.
 */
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
    // Documents without a series number (CodigoSystema null) are left out; the headers, lines,
    // payments and products queries all use this same filter, so they cover the same set of
    // headers.
    Sql q;
    q << " coalesce(h.IssueDate, h.Date) between " << from << " and " << to << " and h.CodigoSystema is not null ";
    return q;
}

/// Proformas issued in the period, by the date they were issued with.
Sql proformasInPeriod(const QDate &from, const QDate &to)
{
    Sql q;
    // Unlike sales documents, proformas are selected by their Date column alone.
    q << " p.Date between " << from << " and " << to << " and p.CodigoSystema is not null ";
    return q;
}

Recordset fetch(PgConnection &db, const Sql &sql) { return Recordset(db.execSingle(sql)); }

/// The pack is a unit ("KG", "CX") or a size ("50CL"); a size sells by the unit.
QString unitOf(const QString &pack)
{
    // Example: "kg" gives "KG"; "50CL" contains digits and gives "UN", as does an empty pack,
    // since the pattern needs at least one letter.
    static const QRegularExpression unitWord(QStringLiteral("^[A-Za-z]{1,20}$"));
    const QString p = pack.trimmed();
    return unitWord.match(p).hasMatch() ? p.toUpper() : QStringLiteral("UN");
}

/// The customers of the file, each once: a buyer with a taxpayer number is filed under it, every
/// other one is the generic final consumer.
class Customers {
public:
    // Keeps a reference to the audit's customer list, so it must not outlive it; in read it
    // appends to a.customers.
    explicit Customers(QList<SaftCustomer> &list) : m_list(list) {}
    /// The CustomerID of a document's buyer.
    QString idOf(const QString &taxId, const QString &name, const QString &address)
    {
        // A blank or whitespace-only taxpayer number files the buyer under the one shared
        // final-consumer entry. For a real number, the name and address of the first document seen
        // are kept; later documents with the same number reuse that entry.
        const bool final = taxId.trimmed().isEmpty();
        const QString id = final ? QString::fromLatin1(SaftReader::FinalConsumerId) : taxId.trimmed();
        if (!m_seen.contains(id)) {
            m_seen.insert(id);
            if (final)
                m_list.append({id, QString::fromLatin1(SaftReader::FinalConsumerTaxId),
                               QString::fromUtf8(SaftReader::FinalConsumerName), QString()});
            else
                m_list.append({id, id, name, address});
        }
        return id;
    }

private:
    QList<SaftCustomer> &m_list;
    QSet<QString> m_seen;
};

/// A line's tax, exemption included, from the stored columns.
void readTax(const Recordset &rs, SaftLine &l)
{
    // The figures are taken as stored on the line; nothing is recomputed here.
    l.rate = rs.decimal(QStringLiteral("TaxPercentage"));
    l.tax = rs.decimal(QStringLiteral("TaxAmount"));
    l.net = rs.decimal(QStringLiteral("LineNet"));
    const QString type = rs.text(QStringLiteral("TaxType")).trimmed();
    l.taxType = type.isEmpty() ? QStringLiteral("IVA") : type;
    const QString code = rs.text(QStringLiteral("TaxCode")).trimmed();
    // A line without a stored code gets "ISE" at rate zero and "NOR" otherwise; e.g. rate 14 with
    // a blank code gives "NOR".
    l.taxCode = !code.isEmpty() ? code : (l.rate.isZero() ? QStringLiteral("ISE") : QStringLiteral("NOR"));
    // Exemption fields are filled only on zero-rate lines; the third argument tells exemptionCode
    // whether the line carried its own tax code.
    if (l.rate.isZero()) {
        // The line keeps the tax authority's code it was issued with, and the official reason.
        l.exemptionCode = SaftReader::exemptionCode(rs.text(QStringLiteral("TaxExemptionCode")),
                                                    rs.text(QStringLiteral("MotivoIsencao")), !code.isEmpty());
        const QString official = rs.text(QStringLiteral("OfficialReason"));
        // The reason text from the TaxExemption table is preferred; the line's own MotivoIsencao
        // is used only when no official text was found.
        l.exemptionReason = official.isEmpty() ? rs.text(QStringLiteral("MotivoIsencao")) : official;
    }
}

QString cityOf(const QString &address)
{
    // Example: "Rua X, 12, Luanda" gives "Luanda"; an address without a comma gives the whole
    // address trimmed.
    const QString last = address.section(QLatin1Char(','), -1).trimmed();
    return last;
}

QString paymentMechanism(int typeId, const QString &name)
{
    // Payment types 1 and 2 map directly; any other type is matched by substrings of its
    // upper-cased name, tested in this order, e.g. "Transferência" contains "TRANSF" and gives
    // "TB". Names matching nothing give "OU".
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
    // Only the Config row with ID 1 is read; without it the company stays empty and run refuses
    // the export for lack of a taxpayer number.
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
    // A stored exemption code wins, trimmed and upper-cased; otherwise the reason text is searched
    // for a citation of paragraph n.º 1 of article 12.
    if (!entryCode.trimmed().isEmpty())
        return entryCode.trimmed().toUpper();
    static const QRegularExpression paragraph(
        QStringLiteral("al[ií]nea\\s+([a-z])\\)\\s+do\\s+n\\.?\\s*[oº°]?\\s*1\\s+do\\s+artigo\\s+12"),
        QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = paragraph.match(reason);
    if (m.hasMatch()) {
        // The cited letter picks the code: "alínea c)" gives index 2 and "M12"; an upper-case
        // letter is matched too and lowered first.
        const int index = m.captured(1).toLower().at(0).unicode() - u'a';
        return QStringLiteral("M%1").arg(10 + index);
    }
    // With no stored code and no citation, the choice rests only on whether the line had its own
    // tax code.
    return ivaApplied ? QStringLiteral("M00") : QStringLiteral("M04");
}

SaftAudit SaftReader::read(const ConnectionParams &params, const QDate &from, const QDate &to)
{
    PgConnection db(params);
    // Every query until the commit at the end runs in this transaction, so headers, lines and
    // payments agree even while sales continue.
    db.exec("start transaction isolation level repeatable read, read only");

    SaftAudit a;
    a.from = from;
    a.to = to;
    a.company = readCompany(db);

    // Documents, in the order of their series and numbers.
    Sql docs;
    // Ordered by type prefix, then origin, year, series and number, so documents come out grouped
    // by type in series order; byId keeps each one's position for the later queries.
    docs << "select h.ID, h.CodigoSystema, coalesce(h.IssueDate, h.Date) as Date, h.Inv_Date_Time, h.Total, h.Hash, h.HashControl, "
            "coalesce(h.CustomerName, a.Name) as CustomerName, h.CustomerTaxID, h.CustomerAddress, t.Prefix, t.StockDirection, "
            "r.CodigoSystema as Corrects, h.CreditKind, h.CreditReason, u.Name as UserName "
            "from Header h join InvoiceType t on t.ID = h.InvoiceTypeID join Account a on a.ID = h.AccountID "
            "left join Header r on r.ID = h.ReversesID left join \"user\" u on u.ID = h.UserID where"
         << inPeriod(from, to) << "order by t.Prefix, coalesce(h.OriginID, 0), h.SysYear, h.Series, h.SysNumber, h.ID";
    Recordset rs = fetch(db, docs);
    QHash<int, int> byId; // Header.ID -> position in a.documents
    Customers customers(a.customers);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaftDocument d;
        d.number = rs.text(QStringLiteral("CodigoSystema"));
        const QString prefix = rs.text(QStringLiteral("Prefix")).trimmed().toUpper();
        // A document is a credit note when its prefix is NC or its type sends stock back in
        // (StockDirection above zero); NC or FT is used as the type only when the prefix is empty.
        d.creditNote = prefix == u"NC" || rs.decimal(QStringLiteral("StockDirection")) > 0;
        d.type = prefix.isEmpty() ? (d.creditNote ? QStringLiteral("NC") : QStringLiteral("FT")) : prefix;
        d.hash = rs.text(QStringLiteral("Hash"));
        d.hashControl = rs.text(QStringLiteral("HashControl"));
        d.sourceId = rs.text(QStringLiteral("UserName"));
        d.corrects = rs.text(QStringLiteral("Corrects"));
        d.reason = rs.text(QStringLiteral("CreditReason"));
        // A blank reason is filled on every document, whatever its type: CreditKind "R" gives
        // "Rectificação", anything else "Anulação".
        if (d.reason.trimmed().isEmpty())
            d.reason = rs.text(QStringLiteral("CreditKind")) == u"R" ? QStringLiteral("Rectificação") : QStringLiteral("Anulação");
        d.date = rs.value(QStringLiteral("Date")).toDate();
        d.entered = rs.value(QStringLiteral("Inv_Date_Time")).toDateTime();
        d.gross = rs.decimal(QStringLiteral("Total"));
        d.customerId = customers.idOf(rs.text(QStringLiteral("CustomerTaxID")), rs.text(QStringLiteral("CustomerName")),
                                      rs.text(QStringLiteral("CustomerAddress")));
        // The index is taken before the append, so it is the position the document gets in
        // a.documents.
        byId.insert(rs.value(QStringLiteral("ID")).toInt(), int(a.documents.size()));
        a.documents.append(d);
    }

    // Lines, with their stored figures: the net is the line's amount, the tax is computed on it,
    // and they add up to the stored total to the cent.
    Sql lines;
    lines << "select l.InvoiceID, i.Code, i.Name, i.Pack, l.Qty, l.SellingPrice, l.TaxPercentage, l.LineNet, l.TaxAmount, "
             "l.LineTotal, l.TaxCode, l.TaxType, l.MotivoIsencao, coalesce(l.TaxExemptionCode, te.CodigoIsencao) as TaxExemptionCode, "
             "x.Reason as OfficialReason "
             "from InvoiceLine l join Header h on h.ID = l.InvoiceID join Item i on i.ID = l.ItemID "
             "left join TaxTableEntry te on te.ID = l.TaxID "
             "left join TaxExemption x on x.Code = coalesce(l.TaxExemptionCode, te.CodigoIsencao) where"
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
        l.unit = unitOf(rs.text(QStringLiteral("Pack")));
        l.quantity = rs.decimal(QStringLiteral("Qty"));
        l.unitPrice = rs.decimal(QStringLiteral("SellingPrice"));
        readTax(rs, l);
        // A line is dropped only when its header was not read into a.documents.
        const auto it = byId.constFind(rs.value(QStringLiteral("InvoiceID")).toInt());
        if (it == byId.constEnd())
            continue;
        a.documents[*it].lines.append(l);
        // Every line's combination is recorded, duplicates included; the tax pass at the end
        // collapses them.
        used.append({l.taxType, l.taxCode, l.rate});
    }

    Sql payments;
    payments << "select p.InvoiceID, p.PaymentTypeID, pt.Name, p.Amount from InvoicePayments p "
                "join PaymentType pt on pt.ID = p.PaymentTypeID join Header h on h.ID = p.InvoiceID where"
             << inPeriod(from, to) << "order by p.InvoiceID, p.ID";
    rs = fetch(db, payments);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        const auto it = byId.constFind(rs.value(QStringLiteral("InvoiceID")).toInt());
        // Payments whose document was not read are skipped; the rest keep their stored amount, in
        // the order of their IDs.
        if (it != byId.constEnd())
            a.documents[*it].payments.append(
                {paymentMechanism(rs.value(QStringLiteral("PaymentTypeID")).toInt(), rs.text(QStringLiteral("Name"))),
                 rs.decimal(QStringLiteral("Amount"))});
    }

    // Working documents: the proformas issued in the period, with their lines and taxes. A
    // proforma names its client by name only: it is filed under the final consumer.
    Sql proformas;
    // A proforma without a stored Total gets the one computed by the database function.
    proformas << "select p.ID, p.CodigoSystema, p.Date, p.Inv_Date_Time, coalesce(p.Total, dbo.Fn_Proforma_Total(p.ID)) as Total, "
                 "p.Hash, p.HashControl, u.Name as UserName from Proforma p left join \"user\" u on u.ID = p.UserID where"
              << proformasInPeriod(from, to) << "order by p.SysYear, p.SysNumber";
    rs = fetch(db, proformas);
    QHash<int, int> byProforma;
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaftDocument d;
        d.number = rs.text(QStringLiteral("CodigoSystema"));
        d.type = QStringLiteral("PF");
        d.hash = rs.text(QStringLiteral("Hash"));
        d.hashControl = rs.text(QStringLiteral("HashControl"));
        d.sourceId = rs.text(QStringLiteral("UserName"));
        d.date = rs.value(QStringLiteral("Date")).toDate();
        d.entered = rs.value(QStringLiteral("Inv_Date_Time")).toDateTime();
        d.gross = rs.decimal(QStringLiteral("Total"));
        // Every proforma is filed under the final consumer, so that customer entry appears
        // whenever the period has a proforma, even if every sale had a named buyer.
        d.customerId = customers.idOf({}, {}, {});
        byProforma.insert(rs.value(QStringLiteral("ID")).toInt(), int(a.workDocuments.size()));
        a.workDocuments.append(d);
    }
    Sql proformaLines;
    // Proforma lines look up the official reason by their own exemption code only; unlike invoice
    // lines there is no fallback to the tax table entry's code.
    proformaLines << "select d.ProformaID, i.Code, i.Name, i.Pack, d.Qty, d.Price, d.TaxPercentage, d.LineNet, d.TaxAmount, "
                     "d.LineTotal, d.TaxCode, d.TaxType, d.MotivoIsencao, d.TaxExemptionCode, x.Reason as OfficialReason "
                     "from ProformaDetail d join Proforma p on p.ID = d.ProformaID join Item i on i.ID = d.ItemID "
                     "left join TaxExemption x on x.Code = d.TaxExemptionCode where"
                  << proformasInPeriod(from, to) << "order by d.ProformaID, d.ID";
    rs = fetch(db, proformaLines);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext()) {
        SaftLine l;
        l.productCode = rs.text(QStringLiteral("Code"));
        l.description = rs.text(QStringLiteral("Name"));
        l.unit = unitOf(rs.text(QStringLiteral("Pack")));
        l.quantity = rs.decimal(QStringLiteral("Qty"));
        l.unitPrice = rs.decimal(QStringLiteral("Price"));
        readTax(rs, l);
        const auto it = byProforma.constFind(rs.value(QStringLiteral("ProformaID")).toInt());
        if (it == byProforma.constEnd())
            continue;
        a.workDocuments[*it].lines.append(l);
        used.append({l.taxType, l.taxCode, l.rate});
    }

    Sql products;
    // Only items sold or offered in the period are listed, each once (the union drops repeats);
    // BarCode is the smallest barcode as text, or empty when the item has none.
    products << "select i.Code, i.Name, f.Name as FamilyName, "
                "(select min(b.BarCode::text) from ItemBarCode b where b.ItemID = i.ID) as BarCode "
                "from Item i left join Family f on f.ID = i.FamilyID where i.ID in ("
                "select l.ItemID from InvoiceLine l join Header h on h.ID = l.InvoiceID where"
             << inPeriod(from, to) << " union select d.ItemID from ProformaDetail d join Proforma p on p.ID = d.ProformaID where"
             << proformasInPeriod(from, to) << ") order by i.Code";
    rs = fetch(db, products);
    for (rs.moveFirst(); !rs.eof(); rs.moveNext())
        a.products.append({rs.text(QStringLiteral("Code")), rs.text(QStringLiteral("FamilyName")),
                           rs.text(QStringLiteral("Name")), rs.text(QStringLiteral("BarCode"))});

    // The tax table, and an entry for every rate the lines use that the table does not hold
    // (a line keeps the rate it was sold at after the table changed).
    rs = fetch(db, "select Codigo, Tipo, Descr, Pais, Percentagem, Montante, Expiration from TaxTableEntry "
                   "where nullif(trim(Codigo), '') is not null order by ID");
    // Tax table rows with a blank code were excluded by the query; a blank type or country keeps
    // the entry's defaults "IVA" and "AO".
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
        // A row holding only an amount becomes a fixed-amount entry without a percentage; a row
        // with a percentage, or with neither column set, gets a percentage.
        if (!rs.isNull(QStringLiteral("Percentagem")) || rs.isNull(QStringLiteral("Montante")))
            t.percentage = rs.decimal(QStringLiteral("Percentagem"));
        t.amount = rs.decimal(QStringLiteral("Montante"));
        a.taxes.append(t);
    }
    // A used combination counts as listed only when type, code and rate match an entry with a
    // percentage. Its first unmatched occurrence appends an entry, which every later duplicate
    // then matches, so each missing combination is added once; e.g. a line sold at 14 % after the
    // table moved to another rate gets its own entry.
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

    // Ends the read-only transaction once every query has been read into the audit.
    db.exec("commit");
    return a;
}
