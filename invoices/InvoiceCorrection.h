#pragma once

#include "Sql.h"

#include <QString>

/// Sends one correction of a stored invoice (an update of Header) in a transaction of its own
/// that first names the operator, so that the audit row the server writes for each changed
/// field says who did it. False with the server's text in `error` when it failed.
bool SendInvoiceCorrection(const Sql &update, QString &error);
