#pragma once

#include "RenderedDocument.h"

#include <QFont>

class QPainter;

/// The font an item is written in.
[[nodiscard]] QFont ReportFont(const QString &family, double pointSize, bool bold, bool italic, bool underline);

/// Height in millimetres of a text written in `font` within `widthMm`, broken into lines.
[[nodiscard]] double ReportTextHeight(const QString &text, const QFont &font, double widthMm);

/// How many characters of `text`, broken into lines within `widthMm`, fit in `heightMm`: whole
/// lines only, at least one line when `atLeastOne` (a line taller than the room still moves on).
[[nodiscard]] int ReportTextFit(const QString &text, const QFont &font, double widthMm, double heightMm, bool atLeastOne);

/// Paints one page of a laid-out report. The painter's device is the paper, origin at the
/// paper's top left corner (a printer in full-page mode, a PDF writer without margins).
void PaintReportPage(QPainter &painter, const RenderedPage &page);
