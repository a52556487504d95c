/*
 * Builds a ReportTemplate from its XML text. readTree first turns the whole document into an
 * XmlNode tree. fromXml then walks the root's children twice: once for the page setup and styles,
 * and once for connections, queries, page bands and body sections, handing each band and data
 * section to the helpers above it. Every helper reports a bad value by throwing ReportError
 * through fail, tagged with the element's line, so parsing stops at the first error.
 * resolveIncludes runs on an already parsed template, merging the first band of each included
 * template into its host band and taking over same-named queries.
 */
#include "ReportTemplate.h"

#include "ReportError.h"

#include <QHash>
#include <QPageSize>
#include <QXmlStreamReader>

namespace {

/// The XML as a small tree, so that the template can be read in any order.
struct XmlNode {
    QString name;
    QHash<QString, QString> attributes;
    // All character data directly inside the element, appended in order and untrimmed, so callers
    // trim it themselves.
    QString text;
    std::vector<XmlNode> children;
    // Line of the start tag, used by fail so that messages point into the template.
    qint64 line = 0;

    [[nodiscard]] bool has(const char *attr) const { return attributes.contains(QLatin1String(attr)); }
    [[nodiscard]] QString attr(const char *name, const QString &fallback = {}) const
    {
        return attributes.value(QLatin1String(name), fallback);
    }
};

// Keeps a stack of open elements: a start tag pushes a node, an end tag pops it into its parent's
// children, and the node that closes with the stack empty becomes the root.
XmlNode readTree(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    std::vector<XmlNode> stack;
    XmlNode root;
    bool haveRoot = false;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement()) {
            XmlNode n;
            n.name = r.name().toString();
            n.line = r.lineNumber();
            for (const QXmlStreamAttribute &a : r.attributes())
                n.attributes.insert(a.name().toString(), a.value().toString());
            stack.push_back(std::move(n));
        } else if (r.isCharacters() && !stack.empty()) {
            // Text on both sides of a child element is appended to the same string, so "a<b/>c"
            // gives the outer node the text "ac".
            stack.back().text += r.text();
        } else if (r.isEndElement()) {
            XmlNode n = std::move(stack.back());
            stack.pop_back();
            if (stack.empty()) {
                root = std::move(n);
                haveRoot = true;
            } else {
                stack.back().children.push_back(std::move(n));
            }
        }
    }
    // Checked after the loop, because readNext stops at the first error and leaves a partial tree,
    // which is discarded here.
    if (r.hasError())
        throw ReportError(QStringLiteral("The report template is not valid XML (line %1: %2).")
                              .arg(r.lineNumber())
                              .arg(r.errorString()));
    // A well-formed document whose outermost element is not named report is still refused.
    if (!haveRoot || root.name != QLatin1String("report"))
        throw ReportError(QStringLiteral("The report template has no <report> element."));
    return root;
}

[[noreturn]] void fail(const XmlNode &n, const QString &what)
{
    throw ReportError(QStringLiteral("Report template, line %1 <%2>: %3").arg(n.line).arg(n.name, what));
}

// A missing attribute gives the fallback, but a present one that does not parse, an empty value
// included, throws instead of falling back.
double number(const XmlNode &n, const char *attr, double fallback)
{
    if (!n.has(attr))
        return fallback;
    bool ok = false;
    const double v = n.attr(attr).trimmed().toDouble(&ok);
    if (!ok)
        fail(n, QStringLiteral("%1=\"%2\" is not a number.").arg(QLatin1String(attr), n.attr(attr)));
    return v;
}

// Accepts true/yes/1 and false/no/0 in any case and with surrounding spaces; any other value, an
// empty one included, throws.
bool flag(const XmlNode &n, const char *attr, bool fallback)
{
    if (!n.has(attr))
        return fallback;
    const QString v = n.attr(attr).trimmed().toLower();
    if (v == QLatin1String("true") || v == QLatin1String("yes") || v == QLatin1String("1"))
        return true;
    if (v == QLatin1String("false") || v == QLatin1String("no") || v == QLatin1String("0"))
        return false;
    fail(n, QStringLiteral("%1=\"%2\" must be true or false.").arg(QLatin1String(attr), n.attr(attr)));
}

/// "10" (all sides), "10 15" (top/bottom, left/right) or "10 15 10 15" (top right bottom left).
QMarginsF margins(const XmlNode &n, const char *attr, const QMarginsF &fallback)
{
    if (!n.has(attr))
        return fallback;
    QList<double> v;
    // Splits on single spaces with empty parts skipped, so repeated spaces are fine, but commas or
    // tabs make a part non-numeric.
    for (const QString &part : n.attr(attr).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        v << part.toDouble(&ok);
        if (!ok)
            fail(n, QStringLiteral("%1=\"%2\" is not a list of numbers.").arg(QLatin1String(attr), n.attr(attr)));
    }
    if (v.size() == 1)
        return {v[0], v[0], v[0], v[0]};
    // QMarginsF takes left, top, right, bottom, so "10 15" gives left 15, top 10, right 15, bottom
    // 10.
    if (v.size() == 2)
        return {v[1], v[0], v[1], v[0]};
    // "1 2 3 4" (top right bottom left) gives left 4, top 1, right 2, bottom 3.
    if (v.size() == 4)
        return {v[3], v[0], v[1], v[2]};
    fail(n, QStringLiteral("%1 takes 1, 2 or 4 numbers.").arg(QLatin1String(attr)));
}

QColor color(const XmlNode &n, const char *attr, const QColor &fallback)
{
    if (!n.has(attr))
        return fallback;
    // Qt parses colour names and #-hex forms here; an unrecognised text yields an invalid colour,
    // which is treated as an error.
    const QColor c = QColor::fromString(n.attr(attr).trimmed());
    if (!c.isValid())
        fail(n, QStringLiteral("%1=\"%2\" is not a colour.").arg(QLatin1String(attr), n.attr(attr)));
    return c;
}

// A null result means there is no visible attribute. Unlike the parse calls in element and
// dataSection, any exception from ReportExpression::parse passes out here without going through
// fail.
std::shared_ptr<ReportExpression> condition(const XmlNode &n)
{
    if (!n.has("visible"))
        return nullptr;
    return std::make_shared<ReportExpression>(ReportExpression::parse(n.attr("visible")));
}

/// Text attributes come from the element, else from its style, else from the page's defaults.
class Styles {
public:
    // A later style with the same name replaces the earlier one.
    void add(const XmlNode &style) { m_styles.insert(style.attr("name"), style); }
    // Keeps the whole page node, but resolve reads only its font, font-size and color.
    void setDefaults(const XmlNode &page) { m_defaults = page; }

    /// The element's node with the style's and the defaults' attributes filled in.
    XmlNode resolve(const XmlNode &element) const
    {
        XmlNode out = element;
        if (element.has("style")) {
            const auto it = m_styles.constFind(element.attr("style"));
            if (it == m_styles.constEnd())
                fail(element, QStringLiteral("unknown style \"%1\".").arg(element.attr("style")));
            // Style attributes only fill gaps, so the element's own attribute wins. Every style
            // attribute except name is copied, visible included.
            for (auto a = it->attributes.constBegin(); a != it->attributes.constEnd(); ++a)
                if (!out.attributes.contains(a.key()) && a.key() != QLatin1String("name"))
                    out.attributes.insert(a.key(), a.value());
        }
        // Only these three attributes fall back to the page, and only after the style has been
        // applied, so a style's value beats the page default.
        for (const char *inherited : {"font", "font-size", "color"})
            if (!out.has(inherited) && m_defaults.has(inherited))
                out.attributes.insert(QLatin1String(inherited), m_defaults.attr(inherited));
        return out;
    }

private:
    QHash<QString, XmlNode> m_styles;
    XmlNode m_defaults;
};

int alignment(const XmlNode &n)
{
    int a = 0;
    // Defaults are left and middle. Values are lower-cased, so "Center" works, and centre is
    // accepted as a spelling of center.
    const QString h = n.attr("align", QStringLiteral("left")).toLower();
    if (h == QLatin1String("left"))
        a |= Qt::AlignLeft;
    else if (h == QLatin1String("right"))
        a |= Qt::AlignRight;
    else if (h == QLatin1String("center") || h == QLatin1String("centre"))
        a |= Qt::AlignHCenter;
    else if (h == QLatin1String("justify"))
        a |= Qt::AlignJustify;
    else
        fail(n, QStringLiteral("align=\"%1\" must be left, center, right or justify.").arg(h));
    const QString v = n.attr("valign", QStringLiteral("middle")).toLower();
    if (v == QLatin1String("top"))
        a |= Qt::AlignTop;
    else if (v == QLatin1String("bottom"))
        a |= Qt::AlignBottom;
    else if (v == QLatin1String("middle") || v == QLatin1String("center"))
        a |= Qt::AlignVCenter;
    else
        fail(n, QStringLiteral("valign=\"%1\" must be top, middle or bottom.").arg(v));
    return a;
}

QRectF rect(const XmlNode &n)
{
    // Missing coordinates become 0; element later refuses a zero width or height for every kind
    // but a line.
    return {number(n, "x", 0), number(n, "y", 0), number(n, "width", 0), number(n, "height", 0)};
}

// Routes ReportText's own parse errors through fail so that they carry this node's line.
ReportText parseText(const XmlNode &n, const QString &text)
{
    try {
        return ReportText::parse(text);
    } catch (const ReportError &e) {
        fail(n, e.message());
    }
}

ReportElement element(const XmlNode &raw, const Styles &styles)
{
    // Styles are resolved first, so every attribute read below may come from the element, its
    // style or the page.
    const XmlNode n = styles.resolve(raw);
    ReportElement e;
    // These attributes are read for every kind, so an unparsable fill or color fails even on
    // elements that ignore it.
    e.visible = condition(n);
    e.color = color(n, "color", Qt::black);
    e.fill = color(n, "fill", QColor());
    e.lineWidth = number(n, "line-width", 0.2);
    e.stretch = flag(n, "stretch", false);
    if (n.name == QLatin1String("text")) {
        e.kind = ReportElement::Kind::Text;
        e.rect = rect(n);
        e.text = parseText(n, n.text.trimmed());
        e.fontFamily = n.attr("font", QStringLiteral("DejaVu Sans"));
        e.fontSize = number(n, "font-size", 9);
        e.bold = flag(n, "bold", false);
        e.italic = flag(n, "italic", false);
        e.underline = flag(n, "underline", false);
        e.align = alignment(n);
        e.grow = flag(n, "grow", false);
        // wrap defaults to grow's value: grow="true" alone turns wrapping on, while an explicit
        // wrap="false" still turns it off.
        e.wrap = flag(n, "wrap", e.grow);
        e.border = flag(n, "border", false);
        // A bordered or filled text gets 0.8 mm of padding unless padding is given.
        e.padding = number(n, "padding", e.border || e.fill.isValid() ? 0.8 : 0);
    } else if (n.name == QLatin1String("line")) {
        e.kind = ReportElement::Kind::Line;
        e.line = QLineF(number(n, "x1", 0), number(n, "y1", 0), number(n, "x2", 0), number(n, "y2", 0));
        // The line's bounding box; a horizontal line has height 0, which is why the size check
        // below skips lines.
        e.rect = QRectF(e.line.p1(), e.line.p2()).normalized();
    } else if (n.name == QLatin1String("box")) {
        e.kind = ReportElement::Kind::Box;
        e.rect = rect(n);
    } else if (n.name == QLatin1String("image")) {
        e.kind = ReportElement::Kind::Image;
        e.rect = rect(n);
        if (!n.has("source"))
            fail(n, QStringLiteral("source (the field holding the picture) is missing."));
        try {
            e.source = ReportExpression::parse(n.attr("source"));
        } catch (const ReportError &err) {
            fail(n, err.message());
        }
        e.keepAspect = flag(n, "keep-aspect", true);
    } else if (n.name == QLatin1String("barcode")) {
        e.kind = ReportElement::Kind::Barcode;
        e.rect = rect(n);
        // The value attribute, when present, wins over the element's own text.
        e.text = parseText(n, n.attr("value", n.text.trimmed()));
        e.barcodeType = n.attr("type", QStringLiteral("auto")).toLower();
        static const QStringList types = {QStringLiteral("auto"), QStringLiteral("ean13"), QStringLiteral("code128"),
                                          QStringLiteral("qr")};
        if (!types.contains(e.barcodeType))
            fail(n, QStringLiteral("type=\"%1\" must be ean13, code128, qr or auto.").arg(e.barcodeType));
        e.barcodeText = flag(n, "show-text", true);
        e.fontFamily = n.attr("font", QStringLiteral("DejaVu Sans"));
    } else {
        fail(n, QStringLiteral("unknown element."));
    }
    if (e.kind != ReportElement::Kind::Line && (e.rect.width() <= 0 || e.rect.height() <= 0))
        fail(n, QStringLiteral("width and height must be above zero."));
    return e;
}

ReportBand band(const XmlNode &n, const Styles &styles)
{
    ReportBand b;
    // The fallback of -1 marks a missing height, while an explicit 0 is accepted.
    b.height = number(n, "height", -1);
    if (b.height < 0)
        fail(n, QStringLiteral("height is missing."));
    b.visible = condition(n);
    b.repeat = flag(n, "repeat", false);
    b.newPageAfter = flag(n, "new-page-after", false);
    // A missing source gives an empty string.
    b.source = n.attr("source").trimmed().toLower();
    for (const XmlNode &c : n.children) {
        if (c.name == QLatin1String("include")) {
            const QString report = c.attr("report").trimmed();
            if (report.isEmpty())
                fail(c, QStringLiteral("report (the stored template to include) is missing."));
            // Includes are only recorded here with their offset and line; resolveIncludes turns
            // them into elements later.
            b.includes.push_back({report, QPointF(number(c, "x", 0), number(c, "y", 0)), c.line});
            continue;
        }
        b.elements.push_back(element(c, styles));
    }
    return b;
}

// Used for every band that may appear only once in its parent element.
void setOnce(std::optional<ReportBand> &slot, const XmlNode &n, const Styles &styles)
{
    if (slot)
        fail(n, QStringLiteral("given twice."));
    slot = band(n, styles);
}

ReportDataSection dataSection(const XmlNode &n, const Styles &styles, const QString &mainDataset)
{
    ReportDataSection d;
    // Without a source, the section reads the template's main dataset.
    d.dataset = n.attr("source", mainDataset).toLower();
    // The value is truncated toward zero: "2.7" gives 2 columns, while "0.5" gives 0 and fails.
    d.columns = int(number(n, "columns", 1));
    if (d.columns < 1)
        fail(n, QStringLiteral("columns must be 1 or more."));
    d.columnGap = number(n, "column-gap", 0);
    d.rowGap = number(n, "row-gap", 0);
    if (n.has("order-by")) {
        // Comma-separated keys, each parsed as its own expression; empty pieces between commas are
        // skipped.
        for (const QString &key : n.attr("order-by").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            try {
                d.orderBy.push_back(ReportExpression::parse(key));
            } catch (const ReportError &err) {
                fail(n, err.message());
            }
        }
    }
    for (const XmlNode &c : n.children) {
        if (c.name == QLatin1String("header")) {
            setOnce(d.header, c, styles);
        } else if (c.name == QLatin1String("detail")) {
            setOnce(d.detail, c, styles);
        } else if (c.name == QLatin1String("footer")) {
            setOnce(d.footer, c, styles);
        } else if (c.name == QLatin1String("group")) {
            ReportGroup g;
            if (!c.has("by"))
                fail(c, QStringLiteral("by (the value that groups the rows) is missing."));
            try {
                g.by = ReportExpression::parse(c.attr("by"));
            } catch (const ReportError &err) {
                fail(c, err.message());
            }
            for (const XmlNode &gc : c.children) {
                if (gc.name == QLatin1String("header"))
                    setOnce(g.header, gc, styles);
                else if (gc.name == QLatin1String("footer"))
                    setOnce(g.footer, gc, styles);
                else
                    fail(gc, QStringLiteral("a group holds only <header> and <footer>."));
            }
            d.groups.push_back(std::move(g));
        } else {
            fail(c, QStringLiteral("a data section holds <header>, <group>, <detail> and <footer>."));
        }
    }
    // detail is the only band a data section requires.
    if (!d.detail)
        fail(n, QStringLiteral("<detail> is missing."));
    return d;
}

ReportPageSetup pageSetup(const XmlNode &n)
{
    ReportPageSetup p;
    const QString size = n.attr("size", QStringLiteral("A4"));
    const QString lower = size.toLower();
    // An explicit width or height overrides size entirely; a missing one takes the A4 value of 210
    // or 297 mm.
    if (n.has("width") || n.has("height")) {
        p.size.setWidth(number(n, "width", 210));
        // height="auto" is tested before number is called so that it does not fail as a
        // non-number; the height stays 0, and the margin check skips it.
        if (n.attr("height").trimmed().toLower() == QLatin1String("auto")) {
            p.autoHeight = true;
            p.size.setHeight(0);
        } else {
            p.size.setHeight(number(n, "height", 297));
        }
    } else {
        static const QHash<QString, QPageSize::PageSizeId> named = {
            {QStringLiteral("a4"), QPageSize::A4}, {QStringLiteral("a5"), QPageSize::A5},
            {QStringLiteral("a3"), QPageSize::A3}, {QStringLiteral("letter"), QPageSize::Letter}};
        const auto it = named.constFind(lower);
        if (it == named.constEnd())
            fail(n, QStringLiteral("size=\"%1\" is not a known paper (A3, A4, A5, Letter); give width and height.").arg(size));
        // Named sizes take Qt's paper dimensions in millimetres, in portrait.
        p.size = QPageSize(*it).size(QPageSize::Millimeter);
    }
    const QString orientation = n.attr("orientation", QStringLiteral("portrait")).toLower();
    if (orientation == QLatin1String("landscape")) {
        if (p.autoHeight)
            fail(n, QStringLiteral("a page of automatic length has no landscape orientation."));
        // Landscape swaps width and height, for custom sizes as well as named ones.
        p.size.transpose();
    } else if (orientation != QLatin1String("portrait")) {
        fail(n, QStringLiteral("orientation must be portrait or landscape."));
    }
    // The fallback is ReportPageSetup's 10 mm on each side.
    p.margins = margins(n, "margins", p.margins);
    // Example: width 80 with margins "5 45" gives 80 <= 90 and fails. With autoHeight, only the
    // horizontal margins are checked.
    if (p.size.width() <= p.margins.left() + p.margins.right()
        || (!p.autoHeight && p.size.height() <= p.margins.top() + p.margins.bottom()))
        fail(n, QStringLiteral("the margins leave no room on the page."));
    return p;
}

} // namespace

ReportTemplate ReportTemplate::fromXml(const QByteArray &xml)
{
    const XmlNode root = readTree(xml);
    ReportTemplate t;
    t.title = root.attr("title");
    // Defaults to SQL and is stored lower-case, like the section and band dataset names.
    t.mainDataset = root.attr("dataset", QStringLiteral("SQL")).toLower();

    Styles styles;
    bool havePage = false;
    // Definitions first (page defaults and styles apply to every band, wherever they stand).
    for (const XmlNode &c : root.children) {
        if (c.name == QLatin1String("page")) {
            if (havePage)
                fail(c, QStringLiteral("given twice."));
            havePage = true;
            t.page = pageSetup(c);
            styles.setDefaults(c);
        } else if (c.name == QLatin1String("style")) {
            if (!c.has("name"))
                fail(c, QStringLiteral("name is missing."));
            styles.add(c);
        }
    }
    QStringList names;
    // Connections and queries share one set of names compared without case, so a query named sql
    // clashes with a connection named SQL.
    auto claim = [&](const XmlNode &c) {
        const QString name = c.attr("name").trimmed();
        if (name.isEmpty())
            fail(c, QStringLiteral("name is missing."));
        if (names.contains(name, Qt::CaseInsensitive))
            fail(c, QStringLiteral("a component named \"%1\" exists already.").arg(name));
        names << name;
        return name;
    };
    for (const XmlNode &c : root.children) {
        if (c.name == QLatin1String("page") || c.name == QLatin1String("style")) {
            continue;
        } else if (c.name == QLatin1String("connection")) {
            static const QStringList allowed = {QStringLiteral("name"), QStringLiteral("description")};
            // Any attribute other than name or description on a connection is refused.
            for (auto a = c.attributes.constBegin(); a != c.attributes.constEnd(); ++a)
                if (!allowed.contains(a.key()))
                    fail(c, QStringLiteral("a connection holds only a name and a description: the report always reads "
                                           "the database the program is connected to."));
            t.connections.push_back({claim(c), c.attr("description")});
        } else if (c.name == QLatin1String("query")) {
            t.queries.push_back({claim(c), c.text.trimmed()});
        } else if (c.name == QLatin1String("pageHeader")) {
            setOnce(t.pageHeader, c, styles);
        } else if (c.name == QLatin1String("pageFooter")) {
            setOnce(t.pageFooter, c, styles);
        } else if (c.name == QLatin1String("band")) {
            // Plain bands and data sections go into body in document order, each section having
            // exactly one of its two members set.
            ReportSection s;
            s.band = band(c, styles);
            t.body.push_back(std::move(s));
        } else if (c.name == QLatin1String("data")) {
            ReportSection s;
            s.data = dataSection(c, styles, t.mainDataset);
            t.body.push_back(std::move(s));
        } else {
            fail(c, QStringLiteral("unknown element."));
        }
    }
    return t;
}

namespace {

/// Every band of a template, wherever it stands.
template<typename T, typename F>
void forEachBand(T &t, F &&visit)
{
    // Visits only the bands that are present. The template parameter lets the same walk serve both
    // the const includedReports and the mutating resolveIncludes.
    auto opt = [&](auto &band) {
        if (band)
            visit(*band);
    };
    opt(t.pageHeader);
    opt(t.pageFooter);
    for (auto &section : t.body) {
        opt(section.band);
        if (section.data) {
            opt(section.data->header);
            opt(section.data->detail);
            opt(section.data->footer);
            for (auto &g : section.data->groups) {
                opt(g.header);
                opt(g.footer);
            }
        }
    }
}

} // namespace

QStringList ReportTemplate::includedReports() const
{
    QStringList names;
    // Duplicates are found without regard to case, and the first spelling seen is kept.
    forEachBand(*this, [&](const ReportBand &b) {
        for (const ReportInclude &i : b.includes)
            if (!names.contains(i.report, Qt::CaseInsensitive))
                names << i.report;
    });
    return names;
}

void ReportTemplate::resolveIncludes(const QHash<QString, QByteArray> &pieces)
{
    // Each included template is parsed once per call, keyed by its lower-case name, so its queries
    // are merged only on first use even when several bands include it.
    QHash<QString, ReportTemplate> parsed;
    forEachBand(*this, [&](ReportBand &b) {
        for (const ReportInclude &inc : b.includes) {
            const QString key = inc.report.toLower();
            auto it = parsed.find(key);
            if (it == parsed.end()) {
                // The lookup uses the lower-case name, so pieces must be keyed in lower case.
                const auto bytes = pieces.constFind(key);
                if (bytes == pieces.constEnd())
                    throw ReportError(QStringLiteral("Report template, line %1 <include>: the report \"%2\" is not stored.")
                                          .arg(inc.line)
                                          .arg(inc.report));
                ReportTemplate piece;
                try {
                    piece = fromXml(*bytes);
                } catch (const ReportError &e) {
                    throw ReportError(QStringLiteral("Included report \"%1\": %2").arg(inc.report, e.message()));
                }
                // A piece that itself includes another is refused, so resolution never recurses.
                if (!piece.includedReports().isEmpty())
                    throw ReportError(QStringLiteral("Included report \"%1\" includes another: one level only.").arg(inc.report));
                // Only the first body section counts, and it must be a plain band rather than a
                // data section.
                const bool hasBand = !piece.body.empty() && piece.body.front().band;
                if (!hasBand)
                    throw ReportError(QStringLiteral("Included report \"%1\" has no <band> to include.").arg(inc.report));
                for (const ReportQueryDef &q : piece.queries)
                    if (q.name.compare(QLatin1String("SQL"), Qt::CaseInsensitive) == 0)
                        throw ReportError(QStringLiteral("Included report \"%1\" may not replace the query \"SQL\".").arg(inc.report));
                // The shared piece's queries are the ones that run: changing the piece changes
                // every document that includes it.
                for (const ReportQueryDef &q : piece.queries) {
                    // A host query with the same name, compared without case, is removed before
                    // the piece's query is appended, so the piece's text is the one kept.
                    std::erase_if(queries, [&](const ReportQueryDef &mine) {
                        return mine.name.compare(q.name, Qt::CaseInsensitive) == 0;
                    });
                    queries.push_back(q);
                }
                it = parsed.insert(key, std::move(piece));
            }
            const ReportBand &block = *it->body.front().band;
            // Each element is copied before it is moved, so the cached piece stays at its own
            // origin for the next include.
            for (ReportElement e : block.elements) {
                e.rect.translate(inc.at);
                // Both the rect and the line are moved, because line elements keep their geometry
                // in line.
                e.line.translate(inc.at);
                b.elements.push_back(std::move(e));
            }
            // Example: a 20 mm piece included at y 5 in a 15 mm host makes the host 25 mm high; a
            // taller host keeps its height.
            b.height = qMax(b.height, inc.at.y() + block.height);
        }
        // Cleared once merged, so the band's elements now hold everything and a later call has
        // nothing left to add.
        b.includes.clear();
    });
}
