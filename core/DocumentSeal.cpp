/*
 * Recomputes the shop's document seal on the client, so stored seals can be checked against the
 * stored rows. clientDigest and linesDigest are hex SHA-256 digests of pipe-joined fields, and
 * seal hashes both of them with the document's own fields and the previous seal, giving base64.
 */
#include "DocumentSeal.h"

#include <QCryptographicHash>
#include <QStringList>

namespace {
QByteArray sha256(const QString &text) { return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256); }
} // namespace

QString DocumentSeal::clientDigest(qint32 accountId, const QString &taxId, const QString &name)
{
    // Account 7 with an empty taxpayer number and name "X" hashes "7||X".
    return QString::fromLatin1(sha256(QStringList{QString::number(accountId), taxId, name}.join(QLatin1Char('|'))).toHex());
}

QString DocumentSeal::linesDigest(const QList<SealedLine> &lines)
{
    QStringList rows;
    // Fixed scales make equal amounts always hash the same text, whatever scale each Decimal
    // carries.
    for (const SealedLine &l : lines)
        rows << QStringList{QString::number(l.itemId), l.qty.toFixed(Decimal::QtyScale), l.price.toFixed(Decimal::PriceScale),
                            l.rate.toFixed(Decimal::RateScale), l.net.toFixed(Decimal::AmountScale),
                            l.tax.toFixed(Decimal::AmountScale), l.total.toFixed(Decimal::AmountScale)}
                    .join(QLatin1Char('|'));
    // Lines are joined by newlines in the order given, so reordering them changes the digest.
    return QString::fromLatin1(sha256(rows.join(QLatin1Char('\n'))).toHex());
}

QString DocumentSeal::seal(qint32 id, const QString &number, const QDateTime &entry, const Decimal &total,
                           const QString &clientDigest, const QString &linesDigest, const QString &previous)
{
    // The entry time has no milliseconds and no zone, so two times in the same second give the
    // same seal text.
    const QString text = QStringList{QString::number(id), number, entry.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")),
                                     total.toFixed(Decimal::AmountScale), clientDigest, linesDigest, previous}
                             .join(QLatin1Char(';'));
    return QString::fromLatin1(sha256(text).toBase64());
}
