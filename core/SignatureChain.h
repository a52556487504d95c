#pragma once

#include <QList>
#include <QString>

class Adapter;
class DocumentSigner;

/// A document at which its series' chain breaks, and why.
struct ChainFault {
    /// What is wrong, in the order the checker looks (the first that applies is reported).
    enum class Problem {
        MissingNumber, ///< a number of the series has no document (deleted)
        Unsigned,      ///< the document carries no signature
        DateOrder,     ///< dated or entered before the document before it in the series
        Total,         ///< the total is not the sum of the lines
        Lines,         ///< a line changed since it was sealed
        Client,        ///< the client (account, taxpayer number, name) changed since it was sealed
        Signature,     ///< the signature does not verify over the signed fields
        Seal,          ///< the shop's seal does not follow from the document and its predecessor
        MissingLast,   ///< the series' counter is past its last document (the last was deleted)
    };

    QString invoiceNo; ///< "FT 2026/3"; for MissingLast the number that is missing
    QString kind;      ///< "H" invoice, credit note...; "P" proforma
    qint32 id = 0;     ///< Header.ID or Proforma.ID; 0 for a missing document
    Problem problem = Problem::Signature;
    QString reason;

    /// "FT 2026/3 (documento 45): a assinatura nao confere"
    [[nodiscard]] QString text() const;
};

/// The signed documents of a shop, series by series in number order (VwSignedDocument).
class SignatureChain {
public:
    /// The first fault of each series: a document that is unsigned or follows a missing number,
    /// dated before the one before it, whose total is not its lines' sum, whose lines or client
    /// changed since they were sealed, whose signature does not verify with `key` over its stored
    /// content and the previous document's signature, or whose seal does not chain; and a series
    /// whose counter is past its last document. The checks are made here from the stored rows,
    /// without the server's functions. Empty when every chain holds. @throw DbError
    [[nodiscard]] static QList<ChainFault> verify(Adapter &adapter, const DocumentSigner &key);
    /// Signs every numbered document that carries no signature yet, series by series in number
    /// order, in one transaction (documents loaded before the shop signed, such as demo data).
    /// How many were signed. @throw DbError, SigningError
    static int signUnsigned(Adapter &adapter, const DocumentSigner &signer);
};
