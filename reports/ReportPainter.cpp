/*
 * Measures and paints report text and shapes in millimetres. Measuring uses a 1-by-1 image set to
 * 1200 dpi, so ReportTextHeight and ReportTextFit find the same line breaks a 1200-dpi PDF or
 * printer produces. ReportFont gives the layout and the painter one font recipe. PaintReportPage
 * scales each item's millimetre rectangles by the device's dpi and draws texts, lines, boxes,
 * images and barcodes in the page's item order, so later items paint over earlier ones.
 */
#include "ReportPainter.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

namespace {

/// Texts are measured at the resolution they are written at in PDF files and printers, so
/// that what fits in the layout fits on paper.
constexpr double MeasureDpi = 1200.0;

const QImage &measureDevice()
{
    // Built once on first use; only its dots per metre matter, not its pixels: 1200 / 0.0254 gives
    // 47244 dots per metre.
    static const QImage device = [] {
        QImage img(1, 1, QImage::Format_ARGB32);
        img.setDotsPerMeterX(int(MeasureDpi / 0.0254));
        img.setDotsPerMeterY(int(MeasureDpi / 0.0254));
        return img;
    }();
    return device;
}

int textFlags(const RenderedItem &item)
{
    // Word wrapping is added to the item's alignment flags only when the item asks for it.
    return item.align | (item.wrap ? int(Qt::TextWordWrap) : 0);
}

} // namespace

QFont ReportFont(const QString &family, double pointSize, bool bold, bool italic, bool underline)
{
    // An empty family or a non-positive size falls back to a default family and 9 points.
    QFont font(family.isEmpty() ? QStringLiteral("DejaVu Sans") : family);
    font.setPointSizeF(pointSize > 0 ? pointSize : 9);
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    // No hinting and outline glyphs keep glyph widths independent of device resolution, so
    // measured and painted widths agree.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    return font;
}

double ReportTextHeight(const QString &text, const QFont &font, double widthMm)
{
    const QFontMetricsF metrics(font, &measureDevice());
    // About 47.24 pixels per millimetre at 1200 dpi; a 50 mm width becomes about 2362 pixels.
    const double toPx = MeasureDpi / 25.4;
    // Empty text still takes one line's height, so an empty field keeps its row.
    if (text.isEmpty())
        return metrics.height() / toPx;
    // A box 1e7 pixels tall leaves the height unbounded, so only the width forces line breaks.
    const QRectF bounds = metrics.boundingRect(QRectF(0, 0, widthMm * toPx, 1e7), Qt::TextWordWrap | Qt::AlignLeft, text);
    return bounds.height() / toPx;
}

int ReportTextFit(const QString &text, const QFont &font, double widthMm, double heightMm, bool atLeastOne)
{
    const double toPx = MeasureDpi / 25.4;
    QString laidOut = text;
    // QTextLayout breaks lines at QChar::LineSeparator, and swapping one character for one keeps
    // the returned count valid as a position in the caller's text.
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator); // same length: positions still match
    QTextLayout layout(laidOut, font, const_cast<QImage *>(&measureDevice()));
    QTextOption option;
    // Breaking anywhere when a word is wider than the line keeps each line within widthMm.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    int fits = 0;
    bool first = true;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthMm * toPx);
        y += line.height();
        // With 4 mm lines and 10 mm of room, two lines fit (8 mm) and the third (12 mm) stops the
        // loop; with atLeastOne, a first line taller than the room is kept anyway.
        if (y / toPx > heightMm && !(first && atLeastOne))
            break;
        // The count of characters up to the end of the last whole line kept.
        fits = line.textStart() + line.textLength();
        first = false;
    }
    layout.endLayout();
    return fits;
}

void PaintReportPage(QPainter &painter, const RenderedPage &page)
{
    const double dpi = painter.device()->logicalDpiX();
    // Millimetres to device pixels, scaled by the printer's or PDF writer's logical dpi.
    const double s = dpi / 25.4;
    auto px = [s](const QRectF &r) { return QRectF(r.x() * s, r.y() * s, r.width() * s, r.height() * s); };
    auto pen = [s](const QColor &color, double widthMm) {
        QPen p(color);
        // Lines are never thinner than 0.05 mm, so a zero width still paints a thin line.
        p.setWidthF(qMax(widthMm, 0.05) * s);
        p.setCapStyle(Qt::FlatCap);
        p.setJoinStyle(Qt::MiterJoin);
        return p;
    };

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    for (const RenderedItem &item : page.items) {
        switch (item.kind) {
        case RenderedItem::Kind::Text: {
            const QRectF r = px(item.rect);
            if (item.fill.isValid())
                painter.fillRect(r, item.fill);
            if (item.border) {
                painter.setPen(pen(item.color, item.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(r);
            }
            painter.setFont(ReportFont(item.fontFamily, item.fontSize, item.bold, item.italic, item.underline));
            painter.setPen(item.color);
            const double pad = item.padding * s;
            // Padding narrows the text only horizontally, on both sides.
            painter.drawText(r.adjusted(pad, 0, -pad, 0), textFlags(item), item.text);
            break;
        }
        case RenderedItem::Kind::Line:
            painter.setPen(pen(item.color, item.lineWidth));
            painter.drawLine(QLineF(item.line.x1() * s, item.line.y1() * s, item.line.x2() * s, item.line.y2() * s));
            break;
        case RenderedItem::Kind::Box:
            if (item.fill.isValid())
                painter.fillRect(px(item.rect), item.fill);
            // A box with no positive line width is only filled.
            if (item.lineWidth > 0) {
                painter.setPen(pen(item.color, item.lineWidth));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(px(item.rect));
            }
            break;
        case RenderedItem::Kind::Image: {
            if (item.image.isNull())
                break;
            QRectF r = px(item.rect);
            if (item.keepAspect) {
                // Keeping the aspect ratio scales the image to fit inside the rectangle and
                // centres it, leaving equal space on both sides of the shorter axis.
                const QSizeF fitted = QSizeF(item.image.size()).scaled(r.size(), Qt::KeepAspectRatio);
                r = QRectF(r.x() + (r.width() - fitted.width()) / 2, r.y() + (r.height() - fitted.height()) / 2,
                           fitted.width(), fitted.height());
            }
            painter.drawImage(r, item.image);
            break;
        }
        case RenderedItem::Kind::Barcode: {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::black);
            painter.setRenderHint(QPainter::Antialiasing, false); // crisp bar edges
            for (const QRectF &bar : item.bars)
                painter.drawRect(px(bar));
            // Antialiasing is switched back on for the captions and for later items on the page.
            painter.setRenderHint(QPainter::Antialiasing, true);
            painter.setPen(Qt::black);
            for (const RenderedItem::Caption &c : item.captions) {
                painter.setFont(ReportFont(item.fontFamily, c.fontSize, false, false, false));
                // TextDontClip lets a caption run past its rectangle rather than be cut.
                painter.drawText(px(c.rect), c.align | Qt::TextDontClip, c.text);
            }
            if (!item.barcodeError.isEmpty()) {
                // An unreadable value still shows, so the label can be corrected by hand.
                painter.setFont(ReportFont(item.fontFamily, 8, false, false, false));
                painter.drawText(px(item.rect), Qt::AlignCenter, item.text);
            }
            break;
        }
        }
    }
    painter.restore();
}
