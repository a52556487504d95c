/*
 * Builds the note that tells a sale apart on its workstation, from the warehouse, a tag cut from
 * the local address, the business date and the clock's time, all joined by underscores;
 * WorkstationTag is also offered on its own.
 */
#include "SaleReference.h"

#include "SaleClock.h"

#include <stdexcept>

QString WorkstationTag(const QString &localIp)
{
    const qsizetype first = localIp.indexOf(QLatin1Char('.'));
    const qsizetype second = first < 0 ? -1 : localIp.indexOf(QLatin1Char('.'), first + 1);
    // Positions count from 1: the second dot at p keeps the last p - 1 characters.
    QString tail = second < 0 ? localIp : localIp.right(second);
    return tail.remove(QLatin1Char('.'));
}

QString SaleReference(qint32 warehouseId, const QString &localIp, const QDate &businessDate, const SaleClock &clock)
{
    // The time parts come from the clock, so a clock that never started produces no reference.
    if (!clock.started())
        throw std::runtime_error("Type mismatch");
    const QString date = QString::number(businessDate.day()) + QString::number(businessDate.month())
                         + QStringLiteral("%1").arg(businessDate.year() % 100, 2, 10, QLatin1Char('0'));
    const QString time = QString::number(clock.hour()) + QString::number(clock.minute()) + QString::number(clock.second());
    return QStringList{QString::number(warehouseId), WorkstationTag(localIp), date, time}.join(QLatin1Char('_'));
}
