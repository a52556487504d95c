#pragma once

#include "RenderedDocument.h"
#include "ReportDataset.h"
#include "ReportTemplate.h"

#include <QHash>

/// Lays a template's bands out on pages over the data: page header and footer on every page,
/// data headers repeated after a page break, group headers and footers where the grouping
/// value changes, details side by side on label sheets, one long page for receipt rolls.
class ReportLayout {
public:
    /// `datasets` keyed by lower-case name.
    ReportLayout(const ReportTemplate &report, const QHash<QString, ReportDataset> &datasets);

    /// @throw ReportError for a field the data does not hold, a bad expression or a band taller
    /// than a page.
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
    void ensureRoom(double height);
    void startPage();
    void finishPage();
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
};
