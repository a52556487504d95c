#pragma once

#include <QString>
#include <stdexcept>

class Adapter;
class ExchangeJob;

/// What a refresh changed in the shop's master data.
struct RefreshSummary {
    qint64 added = 0;    ///< items new to the shop
    qint64 changed = 0;  ///< items whose data changed
    qint64 disabled = 0; ///< of those, items the office switched off
    qint64 prices = 0;   ///< prices per warehouse that changed
    qint64 barcodes = 0; ///< barcodes added, changed or removed

    /// "Produtos novos: 2, alterados: 31, desactivados: 1; precos alterados: 31."
    [[nodiscard]] QString text() const;
};

/// A refresh that failed or was cancelled, and whether live data had begun to change: before
/// that, the shop kept everything as it was; after it, every item is whole (the office's or the
/// shop's former data) and running the refresh again finishes it.
class RefreshError : public std::runtime_error {
public:
    RefreshError(const QString &message, bool merging, bool cancelled)
        : std::runtime_error(message.toStdString()), m_message(message), m_merging(merging), m_cancelled(cancelled) {}
    [[nodiscard]] const QString &message() const { return m_message; }
    [[nodiscard]] bool merging() const { return m_merging; }
    [[nodiscard]] bool cancelled() const { return m_cancelled; }
    /// The line that tells the user where the shop stands.
    [[nodiscard]] QString outcome() const;

private:
    QString m_message;
    bool m_merging;
    bool m_cancelled;
};

/// The shop's master data brought down from the head office: over the network through the
/// foreign server, or from a master data file. The data are staged and checked whole before any
/// live row changes; the merge then runs in short committed steps (see db/090_exchange.sql), so
/// that tills go on selling, and a merge that stopped is finished by running the refresh again.
/// One refresh runs at a time in a shop; the work runs on a session of its own.
namespace MasterDataRefresh {

/// The refresh from a master data file: every table and column the refresh reads must be in
/// the file, and every value must fit the shop's column. @throw RefreshError
RefreshSummary FromFile(Adapter &adapter, const QString &path, const QString &key, ExchangeJob &job);

/// The refresh through the foreign server at `officeServer` ("host[:port]"). @throw RefreshError
RefreshSummary FromNetwork(Adapter &adapter, const QString &officeServer, ExchangeJob &job);

} // namespace MasterDataRefresh
