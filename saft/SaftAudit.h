#pragma once

#include "Decimal.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// What one SAF-T (AO) file says, as read from the shop database: plain values, no formatting.
// SaftReader fills it, SaftWriter writes it.

/// The shop as the file's header names it.
struct SaftCompany {
    QString name;
    QString taxId;     ///< the company's NIF (Config.Contribuinte)
    QString address;   ///< street and place as configured
    QString city;
    QString telephone;
    QString fax;
    QString certificateNumber; ///< the tax authority's number for this program (Config), "" without one
};

/// The program that wrote the file.
struct SaftSoftware {
    QString validationNumber = QStringLiteral("0"); ///< the certificate's number "NNN/AGT/AAAA"; "0" without one
    QString producerTaxId;                          ///< NIF of the program's producer
    QString productId;                              ///< "program/producer"
    QString productVersion;
};

struct SaftCustomer {
    QString id;
    QString taxId;
    QString name;
    QString address; ///< "" when unknown
};

struct SaftProduct {
    QString code;
    QString group;
    QString description;
    QString numberCode; ///< barcode, or the code when the item has none
};

struct SaftTaxEntry {
    QString type = QStringLiteral("IVA");
    QString region = QStringLiteral("AO");
    QString code;
    QString description;
    QDate expiration;
    std::optional<Decimal> percentage; ///< a rate; without one the entry is a fixed amount
    Decimal amount;
};

struct SaftLine {
    QString productCode;
    QString description;
    QString unit;
    Decimal quantity;
    Decimal unitPrice;  ///< without tax, as stored
    Decimal net;        ///< the line's amount without tax, as stored (round(quantity x price, 2))
    Decimal tax;        ///< the tax on it, as stored
    Decimal rate;
    QString taxType = QStringLiteral("IVA");
    QString taxCode;
    QString exemptionReason; ///< on 0 % lines: the tax authority's official reason for the code
    QString exemptionCode;
};

struct SaftPayment {
    QString mechanism; ///< NU cash, CD debit card (Multicaixa), TB transfer, CH cheque, OU other
    Decimal amount;
};

struct SaftDocument {
    QString number;      ///< the series number, "FT 2026/17"
    QString type;        ///< FT, NC...
    QString status = QStringLiteral("N"); ///< N normal, A cancelled
    QString hash;        ///< base64 signature, empty while unsigned
    QString hashControl; ///< the signing key's version
    QString sourceId;    ///< the operator who issued it
    QString customerId;
    QString corrects;    ///< a credit note: the number of the document it corrects
    QString reason;      ///< a credit note: why ("Anulação", "Rectificação" or the reason given)
    QDate date;
    QDateTime entered;   ///< the moment of issue
    bool creditNote = false; ///< lines go on the debit side
    Decimal gross;       ///< the stored total with tax
    QList<SaftLine> lines;
    QList<SaftPayment> payments;
};

struct SaftAudit {
    SaftCompany company;
    SaftSoftware software;
    QDate from;
    QDate to;
    QDate created;
    QList<SaftCustomer> customers;
    QList<SaftProduct> products;
    QList<SaftTaxEntry> taxes;
    QList<SaftDocument> documents;     ///< sales documents (invoices, credit notes)
    QList<SaftDocument> workDocuments; ///< working documents: the proformas of the period (type "PF")
};
