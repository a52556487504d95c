/*
 * Builds the plain text of a sale's receipt and of the printer test page, and turns such text into
 * the bytes sent down the receipt port. ReceiptText lays out a ReceiptData from top to bottom: the
 * header, the items, the totals, and then the signed document's IVA summary, payments and
 * certificate line when they are present. ReceiptPortBytes wraps any such text with the code page
 * choice, an optional QR code from EscPosQrCode, and the cut and drawer commands. field and
 * amountLine are the padding helpers for the item and amount lines.
 */
#include "Receipt.h"

#include "BasMain.h"

#include <QStringList>

namespace {

const QString CrLf = QStringLiteral("\r\n");

/// Padded with blanks or cut to exactly `width` characters.
QString field(const QString &text, int width)
{
    // Cut first, then padded, so the result always has exactly `width` characters: field("ARROZ",
    // 8) gives "ARROZ" plus three blanks, and a ten-letter name keeps its first eight.
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

QString amountLine(const char *label, const Decimal &amount)
{
    // The label, the amount's text, then " Kz". An empty label gives just the amount.
    return QLatin1String(label) + amount.toAmountText() + QStringLiteral(" Kz");
}

} // namespace

QString ReceiptText(const ReceiptData &d)
{
    QStringList lines;
    // The address is cut to 40 so it fits one printed line. The number is the series number once
    // LoadReceiptDocument has set it, and the invoice number otherwise.
    lines << d.companyName << QStringLiteral("CONTRIBUINTE : ") + d.contribuinte << d.address.left(40)
          << QStringLiteral("<<") + d.warehouseName + QStringLiteral(">>") << QStringLiteral("Tel: ") + d.tel
          << QStringLiteral("Fax: ") + d.fax << QString(40, QLatin1Char('-'))
          << DateText(d.businessDate) + QStringLiteral("  ") + d.clockText
          << QStringLiteral("NUMERO: ") + (d.documentNo.isEmpty() ? QString::number(d.invoiceNumber) : d.documentNo);
    // An empty mark adds no line at all.
    if (!d.printMark.isEmpty())
        lines << d.printMark;
    lines << d.reference << QStringLiteral("NOME DE CLIENT: ") + d.client
          << QStringLiteral("NIF CLIENTE: ") + (d.customerTaxId.isEmpty() ? QStringLiteral("Consumidor final") : d.customerTaxId)
          << QString(40, QLatin1Char('='))
          << QStringLiteral("PRODUTO         PRECO    QTY  TOTAL") << QString(40, QLatin1Char('-'));
    // The 52-character name field plus its blank is wider than the 40-column paper, so the printer
    // wraps: the name stays on the first line, and the price, quantity and total land on the next.
    // Names over 52 characters are cut, while the total is left unpadded because it ends the line.
    for (const ReceiptLine &l : d.lines)
        lines << field(l.name, 52) + QLatin1Char(' ') + field(l.finalPrice + QStringLiteral(" Kz"), 8)
                     + QLatin1Char(' ') + field(l.qty, 7) + QLatin1Char(' ') + l.total + QStringLiteral(" Kz");
    lines << QString(40, QLatin1Char('_')) << QString() << amountLine("          TOTAL     : ", d.total)
          << amountLine("          Recibido  : ", d.received) << amountLine("          A devolver: ", d.change)
          << QString(40, QLatin1Char('_'));
    // Present only once the stored document has been read. Each rate is right-aligned in 5
    // characters, and the base and tax in 10 each, so a rate of 14 prints as two blanks then
    // "14%".
    if (!d.taxes.isEmpty()) {
        lines << QStringLiteral("RESUMO IVA  TAXA       BASE        IVA");
        for (const ReceiptTax &t : d.taxes)
            lines << QStringLiteral("           %1 %2 %3")
                         .arg(t.rate.toString() + QLatin1Char('%'), 5)
                         .arg(t.base.toAmountText(), 10)
                         .arg(t.tax.toAmountText(), 10);
        // Exemption reasons come after all the rates, and only for a zero rate that has a reason.
        for (const ReceiptTax &t : d.taxes)
            if (t.rate.isZero() && !t.reason.isEmpty())
                lines << QStringLiteral("IVA 0%: ") + t.reason;
    }
    for (const ReceiptPayment &p : d.payments)
        lines << amountLine("", p.amount).prepend(p.name + QStringLiteral(": "));
    // The closing rule is drawn only when the IVA summary or the payments printed something above
    // it.
    if (!d.taxes.isEmpty() || !d.payments.isEmpty())
        lines << QString(40, QLatin1Char('_'));
    lines << QString();
    if (!d.certificateLine.isEmpty())
        lines << d.certificateLine;
    lines << QStringLiteral("OPERADOR: ") + d.userName;
    // A receipt with no configured closing lines still ends with the defaults.
    lines << (d.closingLines.isEmpty() ? DefaultClosingLines() : d.closingLines);
    for (int i = 0; i < 11; ++i)
        lines << QStringLiteral(" ");
    // No CR LF after the last line: ReceiptPortBytes adds one after the text.
    return lines.join(CrLf);
}

QStringList DefaultClosingLines()
{
    return {QStringLiteral("                OBRIGADO                "), QStringLiteral("              VOLTE SEMPRE "),
            QStringLiteral("    ORLA PRESENTE NAS 18 PROVINCIAS   "),
            QStringLiteral("     A QUALIDADE E NOSSA TRADICAO     ")};
}

QString PrinterTestText(const QDateTime &now)
{
    QStringList lines;
    lines << QStringLiteral("T I L L B O O K") << QStringLiteral("BUSINESS  SOLUTION") << QStringLiteral("POS SYSTEM");
    for (int i = 0; i < 6; ++i)
        lines << QString();
    lines << QStringLiteral("           PRINTER TEST SUCCEEDED           ");
    for (int i = 0; i < 6; ++i)
        lines << QString();
    lines << QString(40, QLatin1Char('-'))
          << DateText(now.date()) + QLatin1Char(' ') + now.time().toString(QStringLiteral("HH:mm:ss"));
    for (int i = 0; i < 11; ++i)
        lines << QStringLiteral(" ");
    return lines.join(CrLf);
}

QByteArray EscPosQrCode(const QString &text)
{
    const QByteArray data = text.toUtf8().left(7000); // a QR code holds at most 7089 bytes
    const auto function = [](char fn, const QByteArray &args) {
        // The two bytes after the command's prefix hold the length of `args` plus 2, low byte
        // first. For example, storing 30 bytes of data makes args 31 bytes long, so n is 33 and
        // the bytes sent are 33 and 0.
        const int n = int(args.size()) + 2;
        return QByteArray("\x1d\x28\x6b", 3) + char(n & 0xff) + char((n >> 8) & 0xff) + '1' + fn + args;
    };
    QByteArray out("\x1b\x61\x01", 3);                 // ESC a 1: centre
    out += function('A', QByteArray("2\x00", 2));        // 165: model 2
    out += function('C', QByteArray(1, '\x05'));          // 167: module of 5 dots
    out += function('E', QByteArray(1, '1'));             // 169: error correction M
    out += function('P', QByteArray(1, '0') + data);      // 180: store the data
    out += function('Q', QByteArray(1, '0'));             // 181: print it
    out += QByteArray("\x1b\x61\x00", 3);               // ESC a 0: left again
    return out;
}

QByteArray ReceiptPortBytes(const QString &text, const QString &qrText)
{
    // A printer left at its default page (PC437 on most) would print "válido n.º" wrongly: the
    // receipt chooses the page its bytes are written in.
    static const QByteArray codePage("\x1b\x74\x10", 3);
    static const QByteArray cut("\x1b\x6d", 2);
    static const QByteArray drawer("\x1b\x70\x00\x19\xfa", 5);
    const QByteArray crlf("\r\n");
    // Control bytes in an item or client name would reach the printer as commands (ESC cuts the
    // paper or opens the drawer): only the program's own line breaks and commands pass. Latin-1's
    // C1 controls are no letters either (Windows-1252 prints other signs there).
    QByteArray body = text.toLatin1();
    // A character from an item or client name such as ESC or 0x85 becomes '?', while 'é' (0xe9)
    // and the CR LF line breaks pass unchanged.
    for (char &c : body) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\r' && c != '\n') || (u >= 0x7f && u < 0xa0))
            c = '?';
    }
    // The QR code is followed by four line breaks and is left out entirely when the text is empty.
    const QByteArray qr = qrText.isEmpty() ? QByteArray() : EscPosQrCode(qrText) + crlf + crlf + crlf + crlf;
    return codePage + body + crlf + qr + cut + crlf + drawer + crlf;
}
