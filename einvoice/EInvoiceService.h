#pragma once

#include <QString>

/// This workstation's background sender of documents to the tax authority (EInvoiceSender on a
/// thread of its own), started after the login when the workstation is configured for it
/// (EInvoice/Url, the two keys, EInvoice/Sender not "0") and stopped when the program ends.
namespace EInvoiceService {

/// Starts (or restarts, after the settings changed) the sender; "" when it runs, else why not.
QString start();
void stop();
[[nodiscard]] bool isRunning();
/// Looks at the queue now ("Enviar agora").
void wake();

} // namespace EInvoiceService
