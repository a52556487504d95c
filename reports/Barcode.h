#pragma once

#include "RenderedDocument.h"

#include <QRectF>
#include <QString>

/// Encodes a value with zint and places its bars, as rectangles, in `target` (millimetres), so
/// that they stay sharp at any resolution. `type` is "ean13", "code128", "qr" or "auto" (EAN-13
/// for 12 or 13 digits with a right check digit, Code 128 otherwise). A value that cannot be encoded
/// leaves the bars empty and says why in barcodeError.
void EncodeBarcode(RenderedItem &item, const QString &type, const QString &value, const QRectF &target, bool showText);
/// A QR code (model 2, error correction M, version 4 when the value fits it) of the value's UTF-8
/// bytes, its modules square in the largest square of `target`; type "qr" of EncodeBarcode.
void EncodeQrCode(RenderedItem &item, const QString &value, const QRectF &target);

/// The EAN-13 check digit of 12 digits.
[[nodiscard]] int Ean13CheckDigit(const QString &twelveDigits);
