#pragma once

#include "AgtClient.h"
#include "AgtRequest.h"
#include "PgConnection.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QTimer;

/// Registers the shop's queued documents with the tax authority, in the background.
///
/// It takes the oldest documents that wait (EInvoiceQueue, written by each posting's own
/// transaction), sends them in batches with registarFactura (a fresh submissionUUID each time,
/// every document as first built and signed with the taxpayer's key), notes the service's request
/// id, and polls obterEstado until each document is válido or inválido. One call is in flight at
/// a time, and nobody waits for it: the till and the editors only write the queue.
///
/// When the service cannot be used (no connection, no answer in time, 5xx, garbage) the sender
/// pauses with a growing back-off and probes again; once that has lasted the contingency delay it
/// marks the shop in contingency (EInvoiceState), so that new documents are numbered in the
/// contingency series, and clears it at the first good answer. A request the service refuses whole
/// (login, signatures) pauses it the same way without contingency. Whatever happens, a document
/// stays queued until the service has said what it is, and it is always sent under the same
/// number with the same content, which the service registers once.
///
/// Only one sender works per shop (a session advisory lock); others wait as stand-ins. Lives on
/// one thread: create it there (or move it) and call start().
class EInvoiceSender final : public QObject {
    Q_OBJECT
public:
    struct Options {
        ConnectionParams database;
        AgtEndpoint endpoint;
        std::shared_ptr<const AgtRequestBuilder> builder;
        int batchSize = 50;
        int contingencyAfterMs = 20000;
        int idleMs = 1000;          ///< how often the queue is looked at when nothing is due
        int firstPollMs = 300;      ///< the first obterEstado after a sending
        int maxPauseMs = 30000;     ///< the longest back-off while the service is unusable
    };

    explicit EInvoiceSender(Options options, QObject *parent = nullptr);
    ~EInvoiceSender() override;
    EInvoiceSender(const EInvoiceSender &) = delete;
    EInvoiceSender &operator=(const EInvoiceSender &) = delete;

    /// Connects to the database and starts working.
    void start();
    /// Stops after the call in flight (its answer is then dropped; what it sent is sent again).
    void stop();
    /// Looks at the queue now instead of at the next tick, and ends any pause.
    void wake();

    [[nodiscard]] bool isLeader() const { return m_leader; }
    [[nodiscard]] bool isBusy() const { return m_busy; }

signals:
    /// Something changed in the queue or in the link (the screens refresh).
    void changed();

private:
    void tick();
    void schedule(int ms);
    bool ensureDatabase();
    void dropDatabase();
    bool pollDue();
    bool sendDue();
    void probe();
    void onSent(const QList<qint32> &ids, const AgtReply &reply);
    void onStatus(const QString &requestId, const AgtReply &reply);
    void reached();
    void failed(const AgtReply &reply);
    /// Marks the shop in contingency once the service has been missed for the contingency delay.
    void enterContingencyIfDue(const QDateTime &now);
    void setLastError(const QString &text);
    /// Runs statements in one transaction on the sender's session. @throw DbError
    void transaction(const QList<Sql> &statements);

    Options m_options;
    AgtClient *m_client = nullptr;
    QTimer *m_timer = nullptr;
    std::unique_ptr<PgConnection> m_db;
    bool m_running = false;
    bool m_leader = false;
    bool m_busy = false;
    int m_generation = 0; ///< bumped by stop(): answers of an older generation are dropped
    std::optional<QDateTime> m_outageSince;
    int m_failures = 0;
    QDateTime m_pausedUntil;
};
