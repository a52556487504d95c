#pragma once

#include <QString>
#include <QStringList>

class FaultCluster;

/// How big a run is.
struct TillRunOptions {
    int tills = 3;
    int salesPerTill = 100;
    /// Of the tills, how many post as the back office's invoice editor does (InvoiceDesk: office
    /// invoices paid in cash) instead of as a till.
    int officeTills = 0;
    int faults = 12;  ///< terminations and restarts together
    int restarts = 2; ///< of the faults, how many restart the server
    unsigned seed = 1;
    /// A till that cannot store a sale for this long has not recovered (ms).
    int giveUpMs = 120000;
};

/// What a run did and every invariant it found broken.
struct TillRunReport {
    int salesStored = 0;     ///< carts stored, one invoice each
    int tenders = 0;         ///< postings tried, every retry counted
    int refused = 0;         ///< postings known not stored, told to the cashier
    int refusedOther = 0;    ///< of those, refused for a reason other than the injected faults (goal 0)
    QString firstOtherRefusal;
    int unknown = 0;         ///< commits that went unanswered
    int settledStored = 0;   ///< of those, found stored when the till asked
    int terminations = 0;
    int restarts = 0;
    int sessionsEnded = 0;
    int commitsCut = 0;
    double seconds = 0;      ///< from the first tender to the last sale stored
    QStringList violations;  ///< empty when every invariant holds

    [[nodiscard]] int faults() const { return terminations + restarts; }
    [[nodiscard]] double salesPerSecond() const { return seconds > 0 ? salesStored / seconds : 0; }
    [[nodiscard]] QString summary() const;
};

/// Several tills selling at once on one shop database while the server is broken under them.
///
/// Each till is a thread with its own connection, posting through the till's own posting path
/// (TillPosting) or the invoice editor's (InvoiceDesk), seeing its messages through the dialog
/// service, and keeping a ledger of what it was told about every tender. After the run the database is checked against the ledgers:
/// every sale stored whole or known not stored, none twice, the numbering without gaps or
/// duplicates, the stock moved by exactly the stored sales, each failure told once, in
/// Portuguese, and every till selling again afterwards.
class TillDriver {
public:
    /// `database`: a demo shop database of `cluster`. Points AppContext at it.
    TillDriver(FaultCluster &cluster, QString database);

    [[nodiscard]] TillRunReport run(const TillRunOptions &options);

private:
    FaultCluster &m_cluster;
    QString m_database;
};
