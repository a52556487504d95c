// Item names come from the office's files and client names are typed at the till; whatever they
// hold, the bytes sent to the receipt printer carry printer commands only where the program puts
// them (the cut and the drawer pulse at the end).
#include "FuzzInput.h"
#include "Receipt.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    ReceiptData d;
    d.businessDate = QDate(2026, 12, 13);
    d.clockText = QStringLiteral("10:11:12");
    d.invoiceNumber = int(in.byte()) * 1000 + in.byte();
    d.companyName = in.text();
    d.client = in.text();
    d.reference = in.text();
    d.userName = in.text();
    d.total = Decimal::readLeading(in.text());
    d.received = Decimal::readLeading(in.text());
    d.change = Decimal::readLeading(in.text());
    d.documentNo = in.text();
    d.customerTaxId = in.text();
    d.certificateLine = in.text();
    d.closingLines = in.text().split(u'\n');
    while (!in.atEnd())
        d.lines.append({in.text(), in.text(), in.text(), in.text()});

    const QByteArray bytes = ReceiptPortBytes(ReceiptText(d));
    static const QByteArray trailer("\r\n\x1b\x6d\r\n\x1b\x70\x00\x19\xfa\r\n", 13);
    if (!bytes.endsWith(trailer))
        std::abort();
    const QByteArray body = bytes.left(bytes.size() - trailer.size());
    for (char c : body) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\r' && c != '\n') || u == 0x7f)
            std::abort(); // a control byte from the data would reach the printer
    }
    return 0;
}
