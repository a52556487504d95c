#pragma once

#include "Decimal.h"
#include "LineFigures.h"
#include "Sql.h"

#include <QList>
#include <QString>

/// Sends one correction of a stored invoice (an update of Header) in a transaction of its own
/// that first names the operator, so that the audit row the server writes for each changed
/// field says who did it. False with the server's text in `error` when it failed.
bool SendInvoiceCorrection(const Sql &update, QString &error);

/// Reverses a sale: the server writes the credit note (its own series, "NC") and the program
/// signs it in the same transaction. The credit note's number, or 0 with the text to show in
/// `error`.
[[nodiscard]] qint32 PostReversal(qint32 invoiceId, qint32 userId, QString &error);

/// A line of a sale as a credit note for part of it sees it: what was invoiced, what credit
/// notes took back already, and what this one takes back.
struct CreditLine {
    qint32 lineId = 0;
    QString code;
    QString name;
    Decimal invoiced; ///< the sale's quantity
    Decimal credited; ///< taken back by earlier credit notes
    Decimal price;    ///< the unit price before IVA, as sold
    Decimal rate;     ///< IVA %, as sold
    Decimal qty;      ///< to take back now (0: the line stays out)

    [[nodiscard]] Decimal remaining() const { return invoiced - credited; }
    /// The credit note's figures for this line, by the line rule.
    [[nodiscard]] LineFigures figures() const { return LineFigures::of(qty, price, rate); }
};

/// Credit notes for chosen lines and quantities of a sale ("rectificação"); the whole-invoice
/// reversal (PostReversal) stays the "anulação".
class CreditNotes {
public:
    /// The sale's lines with what remains to credit of each. @throw DbError
    [[nodiscard]] static QList<CreditLine> load(qint32 invoiceId);
    /// Why these quantities cannot be credited ("" when they can): at least one line, none
    /// above what remains, a reason given.
    [[nodiscard]] static QString problem(const QList<CreditLine> &lines, const QString &reason);
    /// The credit note for the lines with a quantity: written by the server (goods back in the
    /// warehouse, money back as the sale was paid) and signed by the program in one transaction.
    /// Its number, or 0 with the text to show in `error`.
    [[nodiscard]] static qint32 post(qint32 invoiceId, qint32 userId, const QString &reason, const QList<CreditLine> &lines,
                                     QString &error);
};
