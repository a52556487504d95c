#pragma once

#include "Decimal.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QUuid>
#include <optional>

/// One line of a proforma: an item with a quantity and a unit price. Proformas carry no IVA.
struct ProformaLine {
    qint32 itemId = 0;
    QString code;
    QString descr;  ///< the item's name followed by its pack
    Decimal qty;    ///< to the quantities' scale
    Decimal price;  ///< to the unit prices' scale

    /// Quantity × price to the cent, as the printed proforma shows the line.
    [[nodiscard]] Decimal total() const { return (qty * price).rounded(Decimal::AmountScale); }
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

    /// The proforma's total as the server's Fn_Proforma_Total and the printed proforma give it:
    /// the exact sum of quantity × price over the lines, rounded to the cent once.
    [[nodiscard]] Decimal total() const;
    /// The first save check that fails ("Verifique o cliente", "Escrever a nota",
    /// "O proforma esta vasia"); nullopt when the proforma can be saved.
    [[nodiscard]] std::optional<QString> check() const;
};

/// Writing proformas: the proforma row, all its lines and its signature in one server
/// transaction, so that a failure part of the way leaves no new proforma at all.
class ProformaStore {
public:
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
};
