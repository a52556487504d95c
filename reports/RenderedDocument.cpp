/*
 * Turns a laid-out document into plain text. texts() gathers the written values. toText() writes a
 * page-by-page listing of every item, giving positions in millimetres to one decimal. Both walk
 * pages and items in stored order, so output follows page order and then the order in which items
 * were placed.
 */
#include "RenderedDocument.h"

namespace {
// Formats with one fixed decimal: 5 gives "5.0" and 12.34 gives "12.3".
QString mm(double v) { return QString::number(v, 'f', 1); }

QString where(const QRectF &r)
{
    // Gives position then size. A rect at (10, 20.2) that is 50 by 5 gives "10.0,20.2 50.0x5.0".
    return QStringLiteral("%1,%2 %3x%4").arg(mm(r.x()), mm(r.y()), mm(r.width()), mm(r.height()));
}
} // namespace

QStringList RenderedDocument::texts() const
{
    QStringList out;
    for (const RenderedPage &page : pages)
        for (const RenderedItem &item : page.items)
            if (item.kind == RenderedItem::Kind::Text || item.kind == RenderedItem::Kind::Barcode)
                out << item.text;
    return out;
}

QString RenderedDocument::toText() const
{
    QString out;
    for (size_t p = 0; p < pages.size(); ++p) {
        // Page numbers start at 1. Every header repeats the document's single pageSize, since
        // pages carry no size of their own.
        out += QStringLiteral("=== page %1 of %2 (%3x%4 mm)\n")
                   .arg(p + 1)
                   .arg(pages.size())
                   .arg(mm(pageSize.width()), mm(pageSize.height()));
        for (const RenderedItem &item : pages[p].items) {
            switch (item.kind) {
            case RenderedItem::Kind::Text:
                out += QStringLiteral("text %1: %2\n").arg(where(item.rect), item.text);
                break;
            case RenderedItem::Kind::Line:
                out += QStringLiteral("line %1,%2 - %3,%4\n")
                           .arg(mm(item.line.x1()), mm(item.line.y1()), mm(item.line.x2()), mm(item.line.y2()));
                break;
            case RenderedItem::Kind::Box:
                out += QStringLiteral("box %1\n").arg(where(item.rect));
                break;
            case RenderedItem::Kind::Image:
                // A null image is listed as "(none)"; otherwise its size in pixels is shown.
                out += QStringLiteral("image %1: %2\n")
                           .arg(where(item.rect),
                                item.image.isNull() ? QStringLiteral("(none)")
                                                    : QStringLiteral("%1x%2 px").arg(item.image.width()).arg(item.image.height()));
                break;
            case RenderedItem::Kind::Barcode:
                // The encoding error, when one is set, follows the value in parentheses; an empty
                // error adds nothing to the line.
                out += QStringLiteral("barcode %1 %2: %3%4\n")
                           .arg(where(item.rect), item.barcodeType, item.text,
                                item.barcodeError.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(item.barcodeError));
                break;
            }
        }
    }
    return out;
}
