/*
 * Lays a report template out into a RenderedDocument of pages with positioned items. run() resets
 * state, opens the first page and walks the body sections. A plain band is placed once over the
 * main dataset; a data section goes through runData(), which sorts, groups and flows rows in one
 * or several columns. place() measures a band, breaks the page through ensureRoom() and hands a
 * band too tall for the room to placeSplit(). startPage() reserves the page header's room, and
 * finishPage() draws that header and the footer. Both use the rows printed on the page, tracked in
 * m_pageFirst and m_lastPrinted. Once every page exists, the page-count marker in texts is
 * replaced.
 */
#include "ReportLayout.h"

#include "Barcode.h"
#include "ReportError.h"
#include "ReportPainter.h"

#include <algorithm>
#include <limits>
#include <numeric>

namespace {
// Tolerance for position comparisons, so rounding does not cause a page break or a split for a
// band that exactly fits.
constexpr double Epsilon = 0.001;
}

ReportLayout::ReportLayout(const ReportTemplate &report, const QHash<QString, ReportDataset> &datasets)
    : m_report(report), m_datasets(datasets)
{
}

double ReportLayout::contentWidth() const
{
    return m_report.page.size.width() - m_report.page.margins.left() - m_report.page.margins.right();
}

double ReportLayout::bodyBottom() const
{
    // With an auto-height page the body never ends, so no band ever breaks or splits.
    if (m_report.page.autoHeight)
        return std::numeric_limits<double>::max();
    const double footer = m_report.pageFooter ? m_report.pageFooter->height : 0;
    // The footer's design height is reserved whether or not the footer turns out visible.
    return m_report.page.size.height() - m_report.page.margins.bottom() - footer;
}

ReportScope ReportLayout::scopeFor(const QString &dataset, int row, int first, int last) const
{
    ReportScope s;
    s.datasets = &m_datasets;
    s.dataset = dataset;
    s.row = row;
    s.firstRow = first;
    s.lastRow = last;
    s.line = row - first + 1;
    s.page = m_page;
    return s;
}

bool ReportLayout::visible(const std::shared_ptr<ReportExpression> &condition, const ReportScope &scope) const
{
    // An element or band without a condition is always shown.
    return !condition || ReportTruth(condition->evaluate(scope));
}

double ReportLayout::measure(const ReportBand &band, const ReportScope &scope, std::vector<Placed> &out) const
{
    out.clear();
    // The band's design height is a minimum; only growing texts can raise it.
    double height = band.height;
    for (const ReportElement &e : band.elements) {
        if (!visible(e.visible, scope))
            continue;
        Placed p{&e, {}};
        if (e.kind == ReportElement::Kind::Text || e.kind == ReportElement::Kind::Barcode)
            p.text = e.text.evaluate(scope);
        if (e.kind == ReportElement::Kind::Text && e.grow) {
            const QFont font = ReportFont(e.fontFamily, e.fontSize, e.bold, e.italic, e.underline);
            const double needed = ReportTextHeight(p.text, font, e.rect.width() - 2 * e.padding) + 0.6;
            const double below = band.height - e.rect.bottom();
            // The space below the element is kept. With band height 10, an element at y 2 of
            // height 4 (4 below) and text needing 7, the band becomes 2 + 7 + 4 = 13.
            height = qMax(height, e.rect.y() + qMax(needed, e.rect.height()) + qMax(0.0, below));
        }
        out.push_back(std::move(p));
    }
    return height;
}

void ReportLayout::drawBand(const ReportBand &band, const std::vector<Placed> &placed, const ReportScope &scope, double x,
                        double y, double height)
{
    // Extra height the band got from growing texts; stretched elements absorb it.
    const double growth = height - band.height;
    RenderedPage &page = m_doc.pages.back();
    for (const Placed &p : placed) {
        const ReportElement &e = *p.element;
        RenderedItem item;
        item.color = e.color;
        item.fill = e.fill;
        item.lineWidth = e.lineWidth;
        QRectF r = e.rect.translated(x, y);
        if (e.stretch)
            r.setHeight(r.height() + growth);
        switch (e.kind) {
        case ReportElement::Kind::Text: {
            item.kind = RenderedItem::Kind::Text;
            if (e.grow) {
                const QFont font = ReportFont(e.fontFamily, e.fontSize, e.bold, e.italic, e.underline);
                const double needed = ReportTextHeight(p.text, font, e.rect.width() - 2 * e.padding) + 0.6;
                r.setHeight(qMax(r.height(), needed));
            }
            item.rect = r;
            item.text = p.text;
            item.fontFamily = e.fontFamily;
            item.fontSize = e.fontSize;
            item.bold = e.bold;
            item.italic = e.italic;
            item.underline = e.underline;
            item.align = e.align;
            item.wrap = e.wrap;
            item.border = e.border;
            item.padding = e.padding;
            break;
        }
        case ReportElement::Kind::Line:
            item.kind = RenderedItem::Kind::Line;
            item.line = e.line.translated(x, y);
            // Only a vertical line (equal x) is lengthened by the growth.
            if (e.stretch && qFuzzyCompare(e.line.x1(), e.line.x2()))
                item.line.setP2(item.line.p2() + QPointF(0, growth));
            // normalized() keeps the bounding rectangle's height non-negative when the line runs
            // upward.
            item.rect = QRectF(item.line.p1(), item.line.p2()).normalized();
            break;
        case ReportElement::Kind::Box:
            item.kind = RenderedItem::Kind::Box;
            item.rect = r;
            break;
        case ReportElement::Kind::Image: {
            item.kind = RenderedItem::Kind::Image;
            item.rect = r;
            item.keepAspect = e.keepAspect;
            const QVariant v = e.source.evaluate(scope);
            // Only a byte-array value can yield an image; any other value leaves it null.
            if (v.typeId() == QMetaType::QByteArray)
                item.image = QImage::fromData(v.toByteArray());
            // continue skips the push_back below, so no item is emitted.
            if (item.image.isNull())
                continue; // no logo stored: the space stays empty
            break;
        }
        case ReportElement::Kind::Barcode:
            item.fontFamily = e.fontFamily;
            EncodeBarcode(item, e.barcodeType, p.text, r, e.barcodeText);
            break;
        }
        page.items.push_back(std::move(item));
    }
}

void ReportLayout::ensureRoom(double height)
{
    if (!m_pageOpen) {
        startPage();
        return;
    }
    // A break happens only when the band overflows and the body already holds something. A band
    // taller than an empty body is left to placeSplit() instead of producing blank pages.
    if (m_y + height > bodyBottom() + Epsilon && m_y > m_bodyTop + Epsilon) {
        finishPage();
        startPage();
    }
}

void ReportLayout::place(const ReportBand &band, const ReportScope &scope)
{
    if (!m_pageOpen)
        startPage();
    ReportScope s = scope;
    // The scope's page number comes from the layout, not from the caller.
    s.page = m_page;
    if (!visible(band.visible, s))
        return;
    std::vector<Placed> placed;
    double height = measure(band, s, placed);
    const int before = m_page;
    ensureRoom(height);
    // Measuring again makes page-number texts show the new page, whose text height may differ.
    if (m_page != before) { // page numbers in the band follow the break
        s.page = m_page;
        height = measure(band, s, placed);
    }
    // Still too tall after the possible break (or on an empty body): the band is spread over
    // pages.
    if (m_y + height > bodyBottom() + Epsilon)
        placeSplit(band, placed, s, height);
    else {
        drawBand(band, placed, s, m_report.page.margins.left(), m_y, height);
        m_y += height;
    }
    // The page is closed here, and the next place() or startPage() call opens a new one.
    if (band.newPageAfter) {
        finishPage();
        m_pageOpen = false;
    }
}

void ReportLayout::startPage()
{
    m_doc.pages.emplace_back();
    m_pageOpen = true;
    ++m_page;
    m_y = m_report.page.margins.top();
    // Each dataset's page range starts after its last row printed so far. If row 19 was printed
    // last, this page's totals start at row 20.
    for (auto it = m_lastPrinted.constBegin(); it != m_lastPrinted.constEnd(); ++it)
        m_pageFirst[it.key()] = it.value() + 1;
    m_headerY = m_y;
    m_headerHeight = 0;
    if (m_report.pageHeader) {
        // Its totals are those of the page's rows, known when the page is full: its room is kept
        // now (measured without rows) and it is written in finishPage().
        const ReportScope s = pageScope(*m_report.pageHeader);
        std::vector<Placed> placed;
        if (visible(m_report.pageHeader->visible, s))
            m_headerHeight = measure(*m_report.pageHeader, s, placed);
        m_y += m_headerHeight;
    }
    // The body top lies below the page header, so a repeated data header counts as body content.
    m_bodyTop = m_y;
    // A repeated section header is drawn at once on every new page while its section runs.
    if (m_repeatHeader) {
        ReportScope s = m_repeatScope;
        s.page = m_page;
        std::vector<Placed> placed;
        if (visible(m_repeatHeader->visible, s)) {
            const double h = measure(*m_repeatHeader, s, placed);
            drawBand(*m_repeatHeader, placed, s, m_report.page.margins.left(), m_y, h);
            m_y += h;
        }
    }
}

ReportScope ReportLayout::pageScope(const ReportBand &band) const
{
    // The band's source chooses the rows that sums run over; fields still read row 0 of the main
    // dataset.
    const QString source = band.source.isEmpty() ? m_report.mainDataset : band.source;
    const int last = m_lastPrinted.value(source, -1);
    ReportScope s = scopeFor(m_report.mainDataset, 0, 0, -1);
    s.aggregateDataset = source;
    // With no first row recorded, the range starts at last + 1 and is empty.
    s.firstRow = m_pageFirst.value(source, last + 1);
    s.lastRow = last;
    return s;
}

void ReportLayout::finishPage()
{
    if (!m_pageOpen)
        return;
    // A zero height means the header was hidden or empty at startPage(), and nothing is drawn now.
    if (m_report.pageHeader && m_headerHeight > 0) {
        const ReportScope s = pageScope(*m_report.pageHeader);
        std::vector<Placed> placed;
        if (visible(m_report.pageHeader->visible, s)) {
            measure(*m_report.pageHeader, s, placed);
            RenderedPage &page = m_doc.pages.back();
            const size_t before = page.items.size();
            drawBand(*m_report.pageHeader, placed, s, m_report.page.margins.left(), m_headerY, m_headerHeight);
            // First in the page's order, as it stands first on the paper.
            std::rotate(page.items.begin(), page.items.begin() + qsizetype(before), page.items.end());
        }
    }
    if (m_report.pageFooter) {
        ReportScope s = pageScope(*m_report.pageFooter);
        std::vector<Placed> placed;
        if (visible(m_report.pageFooter->visible, s)) {
            const double h = measure(*m_report.pageFooter, s, placed);
            // On an auto-height page the footer follows the content; otherwise it sits at the
            // bottom margin.
            const double y = m_report.page.autoHeight ? m_y
                                                      : m_report.page.size.height() - m_report.page.margins.bottom()
                                                            - m_report.pageFooter->height;
            drawBand(*m_report.pageFooter, placed, s, m_report.page.margins.left(), y, h);
            // This lets an auto-height page's final size include the footer.
            m_y = qMax(m_y, y + h);
        }
    }
    m_pageOpen = false;
}

void ReportLayout::runData(const ReportDataSection &data)
{
    auto it = m_datasets.find(data.dataset);
    if (it == m_datasets.end())
        throw ReportError(QStringLiteral("The report has no query named \"%1\".").arg(data.dataset));
    // Each row's keys are evaluated once, and the stable sort keeps the original order of rows
    // with equal keys.
    if (!data.orderBy.empty()) {
        // Sort keys once per row; values compare as the expressions' comparison does.
        const int n = it->rowCount();
        std::vector<QVariantList> keys(n);
        for (int row = 0; row < n; ++row)
            for (const ReportExpression &e : data.orderBy)
                keys[row] << e.evaluate(scopeFor(data.dataset, row, 0, n - 1));
        QVector<int> order(n);
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            for (int k = 0; k < keys[a].size(); ++k) {
                const int c = CompareReportValues(keys[a][k], keys[b][k]);
                if (c != 0)
                    return c < 0;
            }
            return false;
        });
        *it = it->reordered(order);
    }
    const ReportDataset &rows = *it;
    const int count = rows.rowCount();
    // An empty dataset prints nothing, not even the section's header or footer.
    if (count == 0)
        return;
    const int last = count - 1;

    // Group values of every row, outermost group first.
    std::vector<QStringList> keys(data.groups.size());
    for (size_t g = 0; g < data.groups.size(); ++g)
        for (int row = 0; row < count; ++row)
            keys[g] << FormatReportValue(data.groups[g].by.evaluate(scopeFor(data.dataset, row, 0, last)));
    // The first level whose value changes between two rows (groups.size() when none does).
    auto changeLevel = [&](int a, int b) {
        for (size_t g = 0; g < keys.size(); ++g)
            if (keys[g][a] != keys[g][b])
                return g;
        return keys.size();
    };
    auto groupEnd = [&](size_t level, int start) {
        int end = start;
        // Extends the group while every level up to `level` stays equal. With level-0 keys A, A,
        // B, groupEnd(0, 0) is 1.
        while (end + 1 < count && changeLevel(start, end + 1) > level)
            ++end;
        return end;
    };

    if (data.header) {
        // The section header's aggregates cover all rows.
        place(*data.header, scopeFor(data.dataset, 0, 0, last));
        if (data.header->repeat) {
            m_repeatHeader = &*data.header;
            m_repeatScope = scopeFor(data.dataset, 0, 0, last);
        }
    }

    // With a width of 180, 3 columns and a gap of 5, each cell is (180 − 10) / 3 ≈ 56.67 wide.
    const double cellWidth = (contentWidth() - (data.columns - 1) * data.columnGap) / data.columns;
    int column = 0;
    double rowTop = 0;
    double rowHeight = 0;
    auto endColumnRow = [&]() {
        if (column > 0) {
            // A row of cells ends below its tallest cell plus the row gap.
            m_y = rowTop + rowHeight + data.rowGap;
            column = 0;
            rowHeight = 0;
        }
    };

    std::vector<int> groupStart(data.groups.size(), 0);
    // The section's rows start on the current page, so its first row there is 0.
    m_lastPrinted.remove(data.dataset);
    m_pageFirst.insert(data.dataset, 0);
    for (int row = 0; row < count; ++row) {
        // Row 0 counts as a change at level 0, so every group header opens for it.
        const size_t changed = row == 0 ? 0 : changeLevel(row - 1, row);
        if (row > 0 && changed < data.groups.size()) {
            endColumnRow();
            // Footers close innermost first, each over the rows from its group's start to the
            // previous row.
            for (size_t g = data.groups.size(); g-- > changed;)
                if (data.groups[g].footer)
                    place(*data.groups[g].footer, scopeFor(data.dataset, row - 1, groupStart[g], row - 1));
        }
        // Keeping a header together with its first row is only done for single-column output.
        if (changed < data.groups.size() && data.columns == 1) {
            // A group header never ends a page: it moves to the next one with its first row.
            const double together = groupStartHeight(data, changed, row, last, groupEnd);
            if (!m_pageOpen)
                startPage();
            // Only when header and first row fit in an empty body; otherwise normal breaking
            // handles them.
            if (together <= bodyBottom() - m_bodyTop)
                ensureRoom(together);
        }
        for (size_t g = changed; g < data.groups.size(); ++g) {
            groupStart[g] = row;
            if (data.groups[g].header) {
                endColumnRow();
                place(*data.groups[g].header, scopeFor(data.dataset, row, row, groupEnd(g, row)));
            }
        }

        // A detail's aggregates run from row 0 to this row, which gives running totals.
        ReportScope s = scopeFor(data.dataset, row, 0, row);
        if (data.columns == 1) {
            place(*data.detail, s);
            // Recorded after placing, so a page break inside place() leaves this row's page range
            // correct.
            m_lastPrinted.insert(data.dataset, row);
            continue;
        }
        // Label sheets: cells across, then down.
        if (!m_pageOpen)
            startPage();
        s.page = m_page;
        // A hidden cell does not use a column slot.
        if (!visible(data.detail->visible, s))
            continue;
        std::vector<Placed> placed;
        const double height = measure(*data.detail, s, placed);
        // Only the first cell of a row checks the room; the other cells share its top.
        if (column == 0) {
            const int before = m_page;
            ensureRoom(height);
            if (m_page != before) {
                s.page = m_page;
                measure(*data.detail, s, placed);
            }
            rowTop = m_y;
        }
        drawBand(*data.detail, placed, s, m_report.page.margins.left() + column * (cellWidth + data.columnGap), rowTop,
             height);
        m_lastPrinted.insert(data.dataset, row);
        rowHeight = qMax(rowHeight, height);
        if (++column == data.columns)
            endColumnRow();
    }
    endColumnRow();
    // Open groups close after the last row, innermost first.
    for (size_t g = data.groups.size(); g-- > 0;)
        if (data.groups[g].footer)
            place(*data.groups[g].footer, scopeFor(data.dataset, last, groupStart[g], last));
    // The repeat header stops before the section footer, so a break in the footer does not repeat
    // it.
    m_repeatHeader = nullptr;
    if (data.footer)
        place(*data.footer, scopeFor(data.dataset, last, 0, last));
}

// Sums the heights of the visible group headers from fromLevel down, plus the first detail row.
// Each band is measured with the scope it will be placed with.
double ReportLayout::groupStartHeight(const ReportDataSection &data, size_t fromLevel, int row, int last,
                                     const std::function<int(size_t, int)> &groupEnd) const
{
    double total = 0;
    std::vector<Placed> placed;
    for (size_t g = fromLevel; g < data.groups.size(); ++g) {
        if (!data.groups[g].header)
            continue;
        ReportScope s = scopeFor(data.dataset, row, row, groupEnd(g, row));
        s.page = m_page;
        if (visible(data.groups[g].header->visible, s))
            total += measure(*data.groups[g].header, s, placed);
    }
    ReportScope s = scopeFor(data.dataset, row, 0, row);
    s.page = m_page;
    if (visible(data.detail->visible, s))
        total += measure(*data.detail, s, placed);
    (void)last;
    return total;
}

void ReportLayout::placeSplit(const ReportBand &band, const std::vector<Placed> &placed, const ReportScope &scope,
                              double height)
{
    // Lay the whole band out on a scratch page, then hand its items out page by page: what lies
    // above the cut goes on this page; a text across it is split between two lines; a box or a
    // vertical line across it is drawn in two parts; a picture or a barcode moves on whole.
    m_doc.pages.emplace_back();
    // Drawing at y 0 makes every item's position relative to the band's top.
    drawBand(band, placed, scope, m_report.page.margins.left(), 0, height);
    std::vector<RenderedItem> pending = std::move(m_doc.pages.back().items);
    m_doc.pages.pop_back();

    double offset = 0; // band-relative top of the part still to place
    while (true) {
        // cut is the band-relative position where this page's room ends, and shift maps band
        // positions onto the page. With m_y 250, a body bottom of 280 and offset 0, cut is 30 and
        // shift is 250.
        const double room = bodyBottom() - m_y;
        const double cut = offset + room;
        const double shift = m_y - offset;
        std::vector<RenderedItem> later;
        RenderedPage &page = m_doc.pages.back();
        for (RenderedItem &item : pending) {
            const double top = item.kind == RenderedItem::Kind::Line ? qMin(item.line.y1(), item.line.y2()) : item.rect.top();
            const double bottom = item.kind == RenderedItem::Kind::Line ? qMax(item.line.y1(), item.line.y2()) : item.rect.bottom();
            auto put = [&](RenderedItem it) {
                it.rect.translate(0, shift);
                it.line.translate(0, shift);
                for (QRectF &bar : it.bars)
                    bar.translate(0, shift);
                for (RenderedItem::Caption &c : it.captions)
                    c.rect.translate(0, shift);
                page.items.push_back(std::move(it));
            };
            // Wholly above the cut: the item goes on this page.
            if (bottom <= cut + Epsilon) {
                put(std::move(item));
                continue;
            }
            // Wholly below the cut: the item waits for a later page.
            if (top >= cut - Epsilon) {
                later.push_back(std::move(item));
                continue;
            }
            // Pictures, barcodes and non-wrapping texts cannot be split.
            const bool wholeItem = item.kind == RenderedItem::Kind::Image || item.kind == RenderedItem::Kind::Barcode
                || (item.kind == RenderedItem::Kind::Text && !item.wrap);
            // Such an item already starts at the top of this part; moving it on would repeat
            // forever.
            if (wholeItem && top <= offset + Epsilon) { // taller than a page: it overflows once
                put(std::move(item));
                continue;
            }
            auto moveDown = [&](RenderedItem &it) {
                // Puts the item's top at the cut, so it starts the next part.
                const double by = cut - top;
                it.rect.translate(0, by);
                for (QRectF &bar : it.bars)
                    bar.translate(0, by);
                for (RenderedItem::Caption &c : it.captions)
                    c.rect.translate(0, by);
            };
            if (wholeItem) {
                moveDown(item);
                later.push_back(std::move(item));
                continue;
            }
            switch (item.kind) {
            case RenderedItem::Kind::Text: {
                const QFont font = ReportFont(item.fontFamily, item.fontSize, item.bold, item.italic, item.underline);
                const double width = item.rect.width() - 2 * item.padding;
                const bool pageTop = offset > 0 || m_y <= m_bodyTop + Epsilon;
                // The number of characters that fit between the text's top and the cut, inside the
                // padding.
                const int fits = ReportTextFit(item.text, font, width, cut - top - 2 * item.padding, pageTop);
                const QRectF whole = item.rect;
                RenderedItem head = item;
                head.text = item.text.left(fits);
                head.rect.setBottom(cut);
                RenderedItem tail = std::move(item);
                // The remainder is trimmed so the next page does not start with the break's
                // whitespace.
                tail.text = tail.text.mid(fits).trimmed();
                tail.rect.setTop(cut);
                if (!head.text.isEmpty()) {
                    put(std::move(head));
                } else { // not one line fits: the whole text moves on
                    tail.rect = whole;
                    moveDown(tail);
                }
                // An empty remainder is still kept when its border or fill must continue.
                if (!tail.text.isEmpty() || tail.border || tail.fill.isValid())
                    later.push_back(std::move(tail));
                break;
            }
            case RenderedItem::Kind::Box: {
                RenderedItem head = item;
                head.rect.setBottom(cut);
                put(std::move(head));
                item.rect.setTop(cut);
                later.push_back(std::move(item));
                break;
            }
            case RenderedItem::Kind::Line: {
                // Only a vertical line can cross the cut.
                RenderedItem head = item;
                // Top and bottom come from the line's y values, so an upward line is also split
                // correctly.
                head.line = QLineF(item.line.x1(), top, item.line.x2(), cut);
                put(std::move(head));
                item.line = QLineF(item.line.x1(), cut, item.line.x2(), bottom);
                later.push_back(std::move(item));
                break;
            }
            default:
                break;
            }
        }
        // Nothing is left: the body continues below the band's last part.
        if (later.empty()) {
            m_y = shift + height;
            return;
        }
        pending = std::move(later);
        // The remaining items go on a fresh page, which gets its own header and repeat header.
        finishPage();
        startPage();
        offset = cut;
        double first = std::numeric_limits<double>::max();
        for (const RenderedItem &item : pending)
            first = qMin(first, item.kind == RenderedItem::Kind::Line ? qMin(item.line.y1(), item.line.y2()) : item.rect.top());
        // Skips empty band space: if the cut is at 30 and the first pending item starts at 45, the
        // next part starts at 45 (at most the band's height).
        offset = qMax(offset, qMin(first, height));
    }
}

RenderedDocument ReportLayout::run()
{
    // All state is reset, so run() can be called again on the same layout.
    m_doc = RenderedDocument();
    m_doc.title = m_report.title;
    m_page = 0;
    m_pageOpen = false;
    m_repeatHeader = nullptr;
    m_lastPrinted.clear();
    m_pageFirst.clear();
    startPage();
    for (const ReportSection &section : m_report.body) {
        if (section.band) {
            const auto it = m_datasets.constFind(m_report.mainDataset);
            // A missing main dataset gives an empty row range for plain bands.
            const int last = it == m_datasets.constEnd() ? -1 : it->rowCount() - 1;
            place(*section.band, scopeFor(m_report.mainDataset, 0, 0, last));
        } else if (section.data) {
            runData(*section.data);
        }
    }
    if (m_pageOpen)
        finishPage();
    else if (m_doc.pages.empty())
        startPage(), finishPage();

    // The page count is known now.
    const QString pages = QString::number(m_doc.pages.size());
    for (RenderedPage &page : m_doc.pages)
        for (RenderedItem &item : page.items)
            item.text.replace(PageCountMarker, pages);

    m_doc.pageSize = m_report.page.size;
    if (m_report.page.autoHeight)
        m_doc.pageSize.setHeight(m_y + m_report.page.margins.bottom());
    return std::move(m_doc);
}
