#pragma once

#include "RenderedDocument.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"

#include <QHash>
#include <functional>

/// Lays a template's bands out on pages over the data: page header and footer on every page,
/// data headers repeated after a page break, group headers and footers where the grouping
/// value changes, details side by side on label sheets, one long page for receipt rolls.
/// A group header never ends a page without its first row; a band that does not fit what is
/// left of a page moves to the next, and one taller than a whole page is split across pages.
class ReportLayout {
public:
    /// `datasets` keyed by lower-case name.
    ReportLayout(const ReportTemplate &report, const QHash<QString, ReportDataset> &datasets);

    /// @throw ReportError for a field the data does not hold or a bad expression.
    [[nodiscard]] RenderedDocument run();

private:
    struct Placed {
        const ReportElement *element;
        QString text;
    };

    [[nodiscard]] ReportScope scopeFor(const QString &dataset, int row, int first, int last) const;
    [[nodiscard]] bool visible(const std::shared_ptr<ReportExpression> &condition, const ReportScope &scope) const;
    /// Evaluates the band's texts and returns its height with grown texts.
    double measure(const ReportBand &band, const ReportScope &scope, std::vector<Placed> &out) const;
    void drawBand(const ReportBand &band, const std::vector<Placed> &placed, const ReportScope &scope, double x, double y,
              double height);
    /// Places a band across the page's width (or in one label cell), breaking the page first when needed.
    void place(const ReportBand &band, const ReportScope &scope);
    /// A band taller than a page: what fits goes on this page, the rest on the next ones.
    void placeSplit(const ReportBand &band, const std::vector<Placed> &placed, const ReportScope &scope, double height);
    void ensureRoom(double height);
    void startPage();
    void finishPage();
    /// Scope of the page header and footer: fields read the main query's first row, aggregates
    /// the rows of their source printed on this page.
    [[nodiscard]] ReportScope pageScope(const ReportBand &band) const;
    /// Height that the group headers starting at `row` and its detail need together.
    [[nodiscard]] double groupStartHeight(const ReportDataSection &data, size_t fromLevel, int row, int last,
                                          const std::function<int(size_t, int)> &groupEnd) const;
    void runData(const ReportDataSection &data);
    [[nodiscard]] double contentWidth() const;
    [[nodiscard]] double bodyBottom() const;

    const ReportTemplate &m_report;
    QHash<QString, ReportDataset> m_datasets;
    RenderedDocument m_doc;
    double m_y = 0;
    double m_bodyTop = 0;
    int m_page = 0;
    bool m_pageOpen = false;
    // Data header printed again on every new page while its rows run.
    const ReportBand *m_repeatHeader = nullptr;
    ReportScope m_repeatScope;
    // Rows printed so far per dataset (last row index) and where this page's rows begin, for
    // page totals and carried-forward totals.
    QHash<QString, int> m_lastPrinted;
    QHash<QString, int> m_pageFirst;
    // The page header is laid out once the page's rows are known; its room is kept at the top.
    double m_headerY = 0;
    double m_headerHeight = 0;
};
