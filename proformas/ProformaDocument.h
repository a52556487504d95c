#pragma once

#include "Decimal.h"
#include "LineFigures.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

class DocumentSigner;
class Transaction;

/// One line of a proforma: an item with a quantity, a unit price before IVA and the item's IVA
/// rate, as an invoice would charge it.
struct ProformaLine {
    qint32 itemId = 0;
    QString code;
    QString descr;  ///< the item's name followed by its pack
    Decimal qty;    ///< to the quantities' scale
    Decimal price;  ///< to the unit prices' scale
    Decimal rate;   ///< IVA %

    /// The line's figures by the line rule, as the server stores them and the proforma prints them.
    [[nodiscard]] LineFigures figures() const { return LineFigures::of(qty, price, rate); }
    /// The line's amount with IVA.
    [[nodiscard]] Decimal total() const { return figures().total; }
};

/// A proforma as the editor writes it: the texts exactly as typed and the lines top to bottom.
struct ProformaDocument {
    QString clientName;
    QString note;
    QString note1;
    QString note2;
    QString note3;
    QList<ProformaLine> lines;
    QUuid key; ///< made when the operator saves: the proforma is stored once under it (none: no key)

    /// The sums of the lines' figures: the total (with IVA) is the sum of the printed line
    /// totals, as the server's Fn_Proforma_Total gives it.
    [[nodiscard]] LineFigures figures() const;
    [[nodiscard]] Decimal total() const { return figures().total; }
    /// The first save check that fails ("Verifique o cliente", "Escrever a nota",
    /// "O proforma esta vasia"); nullopt when the proforma can be saved.
    [[nodiscard]] std::optional<QString> check() const;
};

/// Writing proformas: the proforma row, all its lines and its signature in one server
/// transaction, so that a failure part of the way leaves no new proforma at all.
class ProformaStore {
public:
    /// The IVA rate an item is quoted with now (0 when the shop does not apply IVA). @throw DbError
    [[nodiscard]] static Decimal itemRate(qint32 itemId);
    /// Stores a new proforma dated `date`; its number, or 0 with `error` set. With a key, a
    /// commit whose answer was lost is settled with the server: `unknown` (when given) is set
    /// when nobody can say yet whether it was stored.
    [[nodiscard]] static qint32 Insert(const ProformaDocument &doc, const QDate &date, QString &error,
                                       bool *unknown = nullptr);
    /// Saves the changes to stored proforma `proformaId`: an issued (signed) proforma is never
    /// rewritten, so the changes are issued as a new proforma dated `date`, and the stored one
    /// stays as the client received it. The new proforma's number, or 0 with `error` set.
    [[nodiscard]] static qint32 Update(qint32 proformaId, const ProformaDocument &doc, const QDate &date, QString &error,
                                       bool *unknown = nullptr);

private:
    /// One attempt of Insert on the open transaction `t`.
    static qint32 insertOnce(Transaction &t, const ProformaDocument &doc, const QDate &date,
                             const DocumentSigner &signer, QString &error, bool *unknown);
};
