#pragma once

#include "Receipt.h"

/// Fills in what the stored, signed invoice adds to its receipt: the series number, the client's
/// taxpayer number, the IVA summary with exemption reasons, the payments, the signature's
/// certificate line and the configuration's closing lines. Read after the commit. @throw DbError
void LoadReceiptDocument(qint32 invoiceId, ReceiptData &receipt);
