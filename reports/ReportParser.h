#pragma once

#include "ReportExpression.h"

#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

// The syntax tree of a report expression and the parser that makes it; the evaluator
// (ReportEvaluator.cpp) walks the tree.

struct ReportExpression::Node {
    enum class Kind { Literal, Field, Unary, Binary, Call };
    Kind kind = Kind::Literal;
    QVariant literal;
    QString dataset; ///< Field: lower-case dataset name, empty for the band's own dataset
    QString name;    ///< Field: column; Unary/Binary: operator; Call: lower-case function name
    std::vector<std::shared_ptr<const Node>> args;
};

/// Parses a whole expression. `usesPages` becomes true when it reads the page count.
/// @throw ReportError on a syntax error, a text too long or nested too deeply.
[[nodiscard]] std::shared_ptr<const ReportExpression::Node> ParseReportExpression(const QString &text, bool &usesPages);
