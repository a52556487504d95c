#pragma once

#include "Decimal.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

/// One cart row as the receipt prints it: the cells' texts as the cart shows them.
struct ReceiptLine {
    QString name;       ///< "Descreçao"
    QString finalPrice; ///< "Preço Final"
    QString qty;        ///< "Qtd"
    QString total;      ///< "Total"
};

/// One IVA rate of the receipt's summary; a 0 % rate names its exemption.
struct ReceiptTax {
    Decimal rate;
    Decimal base;
    Decimal tax;
    QString reason;
};

/// How much was paid which way ("NUMERARIO", "MULTICAIXA").
struct ReceiptPayment {
    QString name;
    Decimal amount;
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
    // What the stored, signed document adds (ReceiptDocument reads it after the commit).
    QString documentNo;      ///< the series number, "FT 2026/17"; the row id until it is known
    QString customerTaxId;   ///< the client's taxpayer number, or "Consumidor final"
    QList<ReceiptTax> taxes;
    QList<ReceiptPayment> payments;
    QString certificateLine; ///< "ABCD-Processado por programa válido n.º ..."
    QStringList closingLines; ///< the configuration's closing lines
    QString qrText;          ///< the tax authority's consultation address of the document ("" for none)
    /// "ORIGINAL" on the first print of the document, "2.ª via" on every later one; "" prints none.
    QString printMark;
};

/// The receipt for a 40-column printer that wraps long lines, lines joined by CR LF: the item
/// name takes the first printed line of an item and price, quantity and total fall under the
/// column titles on the second (52/8/7-character fields). Eleven blank lines feed the paper
/// past the cutter.
[[nodiscard]] QString ReceiptText(const ReceiptData &data);

/// The closing lines of a shop whose configuration names none.
[[nodiscard]] QStringList DefaultClosingLines();

/// The printer test page of the set-up dialog, printed at `now`.
[[nodiscard]] QString PrinterTestText(const QDateTime &now);

/// What goes down the receipt port: the choice of the printer's code page that matches the bytes
/// sent (ESC "t" 16, Windows-1252, whose accented letters are Latin-1's), the text, then the QR
/// code of `qrText` when there is one, then the partial cut (ESC "m"), then the cash drawer pulse
/// (ESC "p" 0 25 250), each followed by CR LF. Characters outside Latin-1, and control characters
/// other than the line breaks, become "?".
[[nodiscard]] QByteArray ReceiptPortBytes(const QString &text, const QString &qrText = {});

/// The ESC/POS commands that print `text` (UTF-8 bytes) as a QR code, model 2, error correction
/// M, centred: GS ( k functions 165, 167, 169, 180 and 181.
[[nodiscard]] QByteArray EscPosQrCode(const QString &text);

