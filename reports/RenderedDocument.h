#pragma once

#include <QColor>
#include <QImage>
#include <QLineF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

/// One thing placed on a page, in millimetres from the paper's top left corner.
struct RenderedItem {
    enum class Kind { Text, Line, Box, Image, Barcode };
    Kind kind = Kind::Text;
    QRectF rect;
    QLineF line;
    QString text;          ///< Text: what is written; Barcode: the encoded value

    QString fontFamily;
    double fontSize = 9;   ///< points
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int align = 0;         ///< Qt::Alignment flags
    bool wrap = false;
    bool border = false;
    double padding = 0;
    QColor color = Qt::black;
    QColor fill;
    double lineWidth = 0.2;

    QImage image;
    bool keepAspect = true;

    QString barcodeType;         ///< the symbology actually used ("ean13", "code128")
    QVector<QRectF> bars;        ///< dark modules, absolute millimetres
    struct Caption {
        QRectF rect;             ///< absolute millimetres
        QString text;
        double fontSize = 0;     ///< points
        int align = 0;
    };
    QVector<Caption> captions;   ///< human-readable digits under the bars
    QString barcodeError;        ///< why the value could not be encoded ("" when it could)
};

struct RenderedPage {
    std::vector<RenderedItem> items;
};

/// A report laid out on pages: what the preview, the printer and the PDF export paint, and what
/// tests read back as text.
struct RenderedDocument {
    QString title;
    QSizeF pageSize;            ///< millimetres
    std::vector<RenderedPage> pages;

    /// Every text and barcode value in page order, one per entry.
    [[nodiscard]] QStringList texts() const;
    /// A listing of everything placed: one line per item with its page, position and content.
    [[nodiscard]] QString toText() const;
};
