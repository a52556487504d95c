#pragma once

#include "Sql.h"

#include <QString>

/// Sends one correction of a stored invoice (an update of Header) in a transaction of its own
/// that first names the operator, so that the audit row the server writes for each changed
/// field says who did it. False with the server's text in `error` when it failed.
bool SendInvoiceCorrection(const Sql &update, QString &error);

/// Reverses a sale: the server writes the credit note (its own series, "NC") and the program
/// signs it in the same transaction. The credit note's number, or 0 with the text to show in
/// `error`.
[[nodiscard]] qint32 PostReversal(qint32 invoiceId, qint32 userId, QString &error);
