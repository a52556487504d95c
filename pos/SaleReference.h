#pragma once

#include <QDate>
#include <QString>

class SaleClock;

/// The note that tells a sale apart on its workstation:
/// warehouse _ workstation tag _ day month yy _ hour minute second, every number without
/// leading zeros. Warehouse 3, address 192.168.1.25, 5 March 2024 at 09:07:05 give
/// "3_68125_5324_975".
///
/// The workstation tag is the address's last (position of its second dot − 1) characters
/// without their dots; an address with fewer than two dots (no network) gives all its digits.
/// @throw std::runtime_error when the clock never started (the server's time was not read).
[[nodiscard]] QString SaleReference(qint32 warehouseId, const QString &localIp, const QDate &businessDate,
                                    const SaleClock &clock);

/// The workstation tag part alone.
[[nodiscard]] QString WorkstationTag(const QString &localIp);
