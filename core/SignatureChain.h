#pragma once

#include <QList>
#include <QString>

class Adapter;
class DocumentSigner;

/// A document at which its series' signature chain breaks, and why.
struct ChainFault {
    QString invoiceNo; ///< "FT 2026/3"
    QString kind;      ///< "H" invoice, credit note...; "P" proforma
    qint32 id = 0;     ///< Header.ID or Proforma.ID
    QString reason;

    /// "FT 2026/3 (documento 45): a assinatura nao confere"
    [[nodiscard]] QString text() const;
};

/// The signed documents of a shop, series by series in number order (VwSignedDocument).
class SignatureChain {
public:
    /// The first document of each series whose signature does not verify with `key` over its
    /// stored content and the previous document's signature, that is unsigned, or that follows a
    /// missing number. Empty when every chain holds. @throw DbError
    [[nodiscard]] static QList<ChainFault> verify(Adapter &adapter, const DocumentSigner &key);
    /// Signs every numbered document that carries no signature yet, series by series in number
    /// order, in one transaction (documents loaded before the shop signed, such as demo data).
    /// How many were signed. @throw DbError, SigningError
    static int signUnsigned(Adapter &adapter, const DocumentSigner &signer);
};
