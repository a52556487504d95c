#pragma once

#include "AgtJson.h"
#include "Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

/// One tax of a document line: IVA in Angola, with its exemption on a 0 % line.
struct AgtTax {
    QString type = QStringLiteral("IVA");
    QString region = QStringLiteral("AO");
    QString code; ///< "NOR" normal rate, "ISE" exempt...
    Decimal percentage;
    Decimal amount;
    QString exemptionCode;   ///< "M04"... on a 0 % line
    QString exemptionReason; ///< its official text
};

/// One line of a document as the service takes it. The amount is the line's net (quantity times
/// unit price rounded to the cent), a debit on an invoice and a credit on a credit note.
struct AgtLine {
    int number = 0;
    QString productCode;
    QString description;
    Decimal quantity;
    QString unit = QStringLiteral("UN");
    Decimal unitPrice;
    Decimal amount;
    bool credit = false;
    QList<AgtTax> taxes;
    QString reference;       ///< a credit note's line: the document it corrects
    QString referenceReason; ///< and why
};

/// A signed document of the shop, in the service's terms: number in its series, type, dates,
/// buyer, lines and totals. Built from what the database stored, never recomputed.
struct AgtDocument {
    /// The buyer of a sale to a final consumer, as the tax authority identifies him.
    static constexpr const char *FinalConsumerTaxID = "999999999";

    QString documentNo;   ///< "FT 26S0001/17"
    QString status = QStringLiteral("N"); ///< N normal, A cancelled
    QString documentType; ///< "FT", "NC"...
    QDate documentDate;
    QDateTime systemEntryDate;
    QString customerTaxID = QString::fromLatin1(FinalConsumerTaxID);
    QString customerCountry = QStringLiteral("AO");
    QString companyName;  ///< the buyer's name ("Consumidor final")
    QList<AgtLine> lines;
    Decimal taxPayable;
    Decimal netTotal;
    Decimal grossTotal;

    /// The fields the document's signature covers, in the order the service lists them.
    [[nodiscard]] AgtJson signedFields(const QString &issuerTaxID) const;
    /// The document as registarFactura carries it, without its signature (jwsDocumentSignature,
    /// which the sender adds): what the queue keeps, so that every attempt sends the same.
    [[nodiscard]] AgtJson toJson() const;
};

/// Field names and forms of the service's JSON, shared by the client and the stand-in.
namespace AgtFormat {
/// The document types the service registers ("FT", "NC"...).
[[nodiscard]] const QStringList &documentTypes();
[[nodiscard]] QString date(const QDate &d);           ///< "2026-05-18"
[[nodiscard]] QString dateTime(const QDateTime &dt);  ///< "2026-05-18T11:22:19", local time as stored
[[nodiscard]] QString timestamp(const QDateTime &dt); ///< UTC with milliseconds: "2026-05-18T10:22:19.123Z"
/// The amount with exactly two places.
[[nodiscard]] AgtJson amount(const Decimal &value);

/// The fields of a document that its signature covers, read from a document's JSON.
[[nodiscard]] AgtJson documentSignedFields(const AgtJson &document, const QString &issuerTaxID);
} // namespace AgtFormat
