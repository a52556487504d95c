#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

/// One cart row as the receipt prints it: the cells' texts as the cart shows them.
struct ReceiptLine {
    QString name;       ///< "Descreçao"
    QString finalPrice; ///< "Preço Final"
    QString qty;        ///< "Qtd"
    QString total;      ///< "Total"
};

/// Everything the receipt of one sale shows.
struct ReceiptData {
    QString companyName;
    QString contribuinte;
    QString address;
    QString warehouseName;
    QString tel;
    QString fax;
    QDate businessDate;
    QString clockText;  ///< the sale screen's clock, "hh:mm:ss"
    qint32 invoiceNumber = 0;
    QString reference;  ///< the sale reference
    QString client;     ///< the client box as typed
    QList<ReceiptLine> lines;
    Decimal total;    ///< the invoice's stored total
    Decimal received; ///< what the customer handed over (the total when nothing was typed)
    Decimal change;
    QString userName;
};

/// The receipt for a 40-column printer that wraps long lines, lines joined by CR LF: the item
/// name takes the first printed line of an item and price, quantity and total fall under the
/// column titles on the second (52/8/7-character fields). Eleven blank lines feed the paper
/// past the cutter.
[[nodiscard]] QString ReceiptText(const ReceiptData &data);

/// The printer test page of the set-up dialog, printed at `now`.
[[nodiscard]] QString PrinterTestText(const QDateTime &now);

/// What goes down the receipt port: the text, then the partial cut (ESC "m"), then the cash
/// drawer pulse (ESC "p" 0 25 250), each followed by CR LF. Characters outside Latin-1, and control
/// characters other than the line breaks, become "?".
[[nodiscard]] QByteArray ReceiptPortBytes(const QString &text);
