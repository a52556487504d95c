#pragma once

#include <QString>
#include <QtGlobal>

/// The prints of the shop's documents: the first print of a document is its original, every
/// later one (a reprint, the till's F9, a second layout) is a copy marked "2.ª via". Each screen
/// counts a print here just before it prints; the document views read the mark (PrintMark).
class DocumentPrint {
public:
    enum class Kind { Invoice, Proforma };

    /// Counts one more print of the document and returns how many there have been, this one
    /// included; 0 when it could not be counted (the print goes on, with the mark of the last
    /// count: a failing counter must not keep a receipt from the customer).
    static int count(Kind kind, qint32 id);

    /// The mark a print carries: "ORIGINAL" for the first, "2.ª via" for every later one.
    [[nodiscard]] static QString mark(int prints);
};
