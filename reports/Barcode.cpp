/*
 * Turns a barcode value into rectangles and captions in a RenderedItem, fitted into a target
 * rectangle, using the zint library. EncodeBarcode resets the item and hands "qr" to EncodeQrCode.
 * For other types it picks EAN-13 or Code 128, encodes once, then encodes again at a height that
 * matches the target's proportions. Finally it maps zint's vector rectangles and strings into
 * target coordinates. Failures are reported in barcodeError, not thrown, and the Symbol wrapper
 * frees zint's memory on each return.
 */
#include "Barcode.h"

#include <QRegularExpression>
#include <memory>
#include <zint.h>

namespace {

// Lets unique_ptr free the symbol with ZBarcode_Delete.
struct SymbolDeleter {
    void operator()(zint_symbol *s) const { ZBarcode_Delete(s); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Accepts 12 digits as they are, or 13 digits whose last digit is the check digit of the first
// twelve.
bool isValidEan13(const QString &value)
{
    static const QRegularExpression digits(QStringLiteral("^\\d{12,13}$"));
    if (!digits.match(value).hasMatch())
        return false;
    return value.size() == 12 || Ean13CheckDigit(value.left(12)) == value[12].digitValue();
}

/// Encodes and renders to vectors; false with the reason in `error`.
bool encode(zint_symbol *s, int symbology, const QByteArray &data, float height, bool showText, QString &error)
{
    // Clearing drops the previous encoding, so one symbol can be encoded a second time at a new
    // height.
    ZBarcode_Clear(s);
    s->symbology = symbology;
    s->show_hrt = showText ? 1 : 0;
    // Height is set only when positive; 0 leaves the symbol's current height.
    if (height > 0)
        s->height = height;
    int rc = ZBarcode_Encode(s, reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
    // zint return codes below ZINT_ERROR are warnings, so a warning still renders.
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(s, 0);
    if (rc >= ZINT_ERROR || !s->vector) {
        error = QString::fromLatin1(s->errtxt);
        if (error.isEmpty())
            error = QStringLiteral("cannot encode");
        return false;
    }
    return true;
}

} // namespace

void EncodeQrCode(RenderedItem &item, const QString &value, const QRectF &target)
{
    item.barcodeType = QStringLiteral("qr");
    Symbol s(ZBarcode_Create());
    if (!s) {
        item.barcodeError = QStringLiteral("out of memory");
        return;
    }
    const QByteArray data = value.toUtf8();
    // Version 4 as the tax authority asks; an address too long for it takes the smallest version
    // that holds it rather than no code at all.
    int rc = ZINT_ERROR;
    for (const int version : {4, 0}) {
        ZBarcode_Clear(s.get());
        s->symbology = BARCODE_QRCODE;
        s->input_mode = DATA_MODE; // the UTF-8 bytes as they are
        s->option_1 = 2;           // error correction M
        s->option_2 = version;
        rc = ZBarcode_Encode(s.get(), reinterpret_cast<const unsigned char *>(data.constData()), int(data.size()));
        if (rc < ZINT_ERROR)
            break;
    }
    if (rc < ZINT_ERROR)
        rc = ZBarcode_Buffer_Vector(s.get(), 0);
    if (rc >= ZINT_ERROR || !s->vector) {
        item.barcodeError = QString::fromLatin1(s->errtxt);
        return;
    }
    // Square modules in the largest square that fits the space, centred.
    const zint_vector *vec = s->vector;
    // Example: a 40 by 30 target and a symbol 33 units square give side 30 and scale 30/33. The
    // code is then 30 wide, with 5 units spare on each side.
    const double side = std::min(target.width(), target.height());
    const double scale = side / std::max(vec->width, vec->height);
    const double left = target.x() + (target.width() - vec->width * scale) / 2;
    const double top = target.y() + (target.height() - vec->height * scale) / 2;
    // Only rectangles with colour 0 or below, or 7, are dark modules; rectangles of other colours
    // are skipped.
    for (const zint_vector_rect *r = vec->rectangles; r; r = r->next)
        if (r->colour <= 0 || r->colour == 7)
            item.bars.append(QRectF(left + r->x * scale, top + r->y * scale, r->width * scale, r->height * scale));
}

// Weights alternate 1, 3, 1, 3 from the left. For 400638133393 the sum is 89, and (10 − 9) % 10
// gives 1. The outer % 10 turns 10 into 0 when the sum is a multiple of 10. With fewer than 12
// characters, only those present count.
int Ean13CheckDigit(const QString &twelveDigits)
{
    int sum = 0;
    for (int i = 0; i < 12 && i < twelveDigits.size(); ++i)
        sum += twelveDigits[i].digitValue() * (i % 2 ? 3 : 1);
    return (10 - sum % 10) % 10;
}

void EncodeBarcode(RenderedItem &item, const QString &type, const QString &value, const QRectF &target, bool showText)
{
    // Every earlier result is cleared first, so a reused item keeps no old bars, captions or
    // error.
    item.kind = RenderedItem::Kind::Barcode;
    item.rect = target;
    item.text = value;
    item.bars.clear();
    item.captions.clear();
    item.barcodeError.clear();
    // The trimmed value is encoded, while item.text keeps the value as given.
    const QString v = value.trimmed();
    if (v.isEmpty()) {
        item.barcodeType = type;
        item.barcodeError = QStringLiteral("no value");
        return;
    }
    if (type == QLatin1String("qr")) {
        EncodeQrCode(item, v, target);
        return;
    }
    // "auto" chooses EAN-13 for a valid EAN-13 value and Code 128 for anything else. An explicit
    // "ean13" with an invalid value is an error, not a fallback, and any other type is Code 128.
    const bool ean = type == QLatin1String("ean13") || (type == QLatin1String("auto") && isValidEan13(v));
    item.barcodeType = ean ? QStringLiteral("ean13") : QStringLiteral("code128");
    if (ean && !isValidEan13(v)) {
        item.barcodeError = QStringLiteral("not an EAN-13 number");
        return;
    }
    const int symbology = ean ? BARCODE_EANX : BARCODE_CODE128;
    const QByteArray data = v.toUtf8();

    Symbol s(ZBarcode_Create());
    if (!s) {
        item.barcodeError = QStringLiteral("out of memory");
        return;
    }
    QString error;
    if (!encode(s.get(), symbology, data, 0, showText, error)) {
        item.barcodeError = error;
        return;
    }
    // Make the symbol as tall, relative to its width, as the space it fills, so that bars and
    // digits keep their proportions when scaled into it. Vector units per module: the height of
    // an ordinary bar over the symbol's height in modules.
    float shortest = 0;
    // The shortest rectangle is taken as an ordinary bar, so taller bars do not skew the unit.
    for (const zint_vector_rect *r = s->vector->rectangles; r; r = r->next)
        if (shortest == 0 || r->height < shortest)
            shortest = r->height;
    if (shortest > 0 && s->height > 0) {
        const float unit = shortest / s->height;
        const float textRoom = s->vector->height - shortest;
        // Example: with shortest 50, height 50, vector 100 wide and 60 high (text room 10), and a
        // 200 by 100 target, unit is 1 and wanted is (0.5 × 100 − 10) / 1 = 40. The new symbol is
        // then about 100 by 50, the target's shape.
        const float wanted = (float(target.height() / target.width()) * s->vector->width - textRoom) / unit;
        // When wanted is 1 or less, the first encoding is kept.
        if (wanted > 1 && !encode(s.get(), symbology, data, wanted, showText, error)) {
            item.barcodeError = error;
            return;
        }
    }
    const zint_vector *vec = s->vector;
    // Separate x and y scales stretch the symbol over the whole target; after the height fit they
    // are nearly equal.
    const double sx = target.width() / vec->width;
    const double sy = target.height() / vec->height;
    for (const zint_vector_rect *r = vec->rectangles; r; r = r->next) {
        if (r->colour > 0 && r->colour != 7) // only dark modules; 7 is black
            continue;
        item.bars.append(QRectF(target.x() + r->x * sx, target.y() + r->y * sy, r->width * sx, r->height * sy));
    }
    for (const zint_vector_string *t = vec->strings; t; t = t->next) {
        RenderedItem::Caption c;
        c.text = QString::fromUtf8(reinterpret_cast<const char *>(t->text), t->length);
        // fsize is in vector units, like the bars, so it scales by sy.
        const double height = t->fsize * sy;
        const double width = (t->width > 0 ? t->width * sx : target.width());
        double left = target.x() + t->x * sx;
        // halign 0 puts x at the caption's centre, 2 at its right edge and 1 at its left edge.
        if (t->halign == 0)
            left -= width / 2;
        else if (t->halign == 2)
            left -= width;
        c.align = t->halign == 1 ? Qt::AlignLeft : t->halign == 2 ? Qt::AlignRight : Qt::AlignHCenter;
        c.align |= Qt::AlignBottom;
        // zint gives the baseline; leave room for the digits above it.
        c.rect = QRectF(left, target.y() + t->y * sy - height, width, height * 1.2);
        // The height is read as millimetres and converted to points, at 72 per 25.4 mm.
        c.fontSize = height / 25.4 * 72.0;
        item.captions.append(c);
    }
}
