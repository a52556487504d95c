#pragma once

#include "PgConnection.h"

#include <QList>
#include <QObject>
#include <QString>

/// One of the head office's replication slots on the shop's database, as the server reports it.
struct OfficeLinkSlot {
    QString name;
    bool active = false;       ///< the office is reading now
    qint64 retainedBytes = 0;  ///< WAL the server keeps until the office has read it
    qint64 limitBytes = 0;     ///< what the shop allows before it is told (Config.OfficeLinkWarnMB)
    QString walStatus;         ///< the server's word: reserved, extended, unreserved or lost
};

/// Watches the shop's link to its head office. While the office cannot be reached the shop
/// sells on and the server keeps the WAL the office has not read; this tells the main window
/// before that fills the disk, and when the link is lost altogether.
class OfficeLinkWatch final : public QObject {
    Q_OBJECT
public:
    explicit OfficeLinkWatch(QObject *parent = nullptr) : QObject(parent) {}

    /// Reads the slots on a connection of its own, off the calling thread; Checked follows on
    /// this object's thread. A failure to read (no server, an older database) says nothing.
    void check(const ConnectionParams &params);

    /// The slots of the database `db` is connected to. @throw DbError
    [[nodiscard]] static QList<OfficeLinkSlot> read(PgConnection &db);
    /// What the main window shows: "" while every slot is within its limit.
    [[nodiscard]] static QString warning(const QList<OfficeLinkSlot> &links);
    /// "512 MB", "1.5 GB": a size as the warning writes it.
    [[nodiscard]] static QString sizeText(qint64 bytes);

signals:
    void Checked(const QString &warning);

private:
    bool m_running = false;
};
