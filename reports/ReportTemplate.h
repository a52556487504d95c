#pragma once

#include "ReportExpression.h"

#include <QColor>
#include <QLineF>
#include <QHash>
#include <QMarginsF>
#include <QPointF>
#include <QStringList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

/// Something a band places: a text with fields, a line, a box, a picture from a binary field
/// or a barcode. Positions and sizes are in millimetres from the band's top left corner.
struct ReportElement {
    enum class Kind { Text, Line, Box, Image, Barcode };
    Kind kind = Kind::Text;
    QRectF rect;
    QLineF line;                  ///< Line only
    ReportText text;              ///< Text: the content; Barcode: the value to encode
    ReportExpression source;      ///< Image: the field holding the picture's bytes
    std::shared_ptr<ReportExpression> visible; ///< printed only when true; null = always

    // Text appearance.
    QString fontFamily;
    double fontSize = 9;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    int align = 0;         ///< Qt::Alignment flags
    bool wrap = false;     ///< break long texts into lines
    bool grow = false;     ///< the band grows so that a wrapped text fits
    bool stretch = false;  ///< follows the band's growth (cell borders of a table row)
    bool border = false;
    double padding = 0;    ///< space between a border and the text
    QColor color = Qt::black;
    QColor fill;           ///< invalid = none
    double lineWidth = 0.2;

    bool keepAspect = true;   ///< Image
    QString barcodeType;      ///< Barcode: "ean13", "code128" or "auto"
    bool barcodeText = true;  ///< Barcode: human-readable digits under the bars
};

/// A shared piece of another stored template (the company block) placed in a band.
struct ReportInclude {
    QString report;  ///< the name in Reports of the template that holds the piece
    QPointF at;      ///< millimetres from the band's top left corner
    qint64 line = 0; ///< where the template names it, for messages
};

/// A horizontal strip of the page: printed once, per row, per group or per page.
struct ReportBand {
    double height = 0;
    std::vector<ReportElement> elements;
    std::shared_ptr<ReportExpression> visible;
    bool repeat = false;      ///< data header: printed again at the top of every new page
    bool newPageAfter = false;
    QString source;           ///< page header/footer: lower-case dataset its aggregates run over ("" = main)
    std::vector<ReportInclude> includes; ///< merged into `elements` by ReportTemplate::resolveIncludes
};

/// Rows sharing the value of `by`: a header before and a footer after them.
struct ReportGroup {
    ReportExpression by;
    std::optional<ReportBand> header;
    std::optional<ReportBand> footer;
};

/// The bands printed over the rows of one dataset.
struct ReportDataSection {
    QString dataset;          ///< lower-case name
    std::optional<ReportBand> header;
    std::vector<ReportGroup> groups; ///< outermost first
    std::optional<ReportBand> detail;
    std::optional<ReportBand> footer;
    std::vector<ReportExpression> orderBy; ///< rows sorted by these values first (ascending)
    int columns = 1;          ///< label sheets: details side by side
    double columnGap = 0;
    double rowGap = 0;
};

/// One step of the report body, in the order the template gives them.
struct ReportSection {
    std::optional<ReportBand> band;
    std::optional<ReportDataSection> data;
};

struct ReportPageSetup {
    QSizeF size{210, 297};   ///< millimetres, portrait
    bool autoHeight = false; ///< receipt rolls: one page as long as its content
    QMarginsF margins{10, 10, 10, 10};
};

struct ReportConnectionDef {
    QString name;
    QString description;
};

struct ReportQueryDef {
    QString name;
    QString text;
};

/// A report template as stored in the table Reports: an XML text (see reports/TEMPLATES.md).
struct ReportTemplate {
    QString title;
    QString mainDataset = QStringLiteral("sql"); ///< lower-case name of the dataset bands read by default
    std::vector<ReportConnectionDef> connections;
    std::vector<ReportQueryDef> queries;
    ReportPageSetup page;
    std::optional<ReportBand> pageHeader;
    std::optional<ReportBand> pageFooter;
    std::vector<ReportSection> body;

    /// @throw ReportError when the text is not a template.
    static ReportTemplate fromXml(const QByteArray &xml);

    /// The stored templates this one includes, each named once.
    [[nodiscard]] QStringList includedReports() const;
    /// Puts every included piece in place: the first band of the included template, moved to
    /// where the include stands (the host band grows to hold it), and its queries, which take
    /// the place of the host's queries of the same names. `pieces` maps lower-case report names
    /// to their templates' bytes. @throw ReportError for a missing or unusable piece.
    void resolveIncludes(const QHash<QString, QByteArray> &pieces);
};
