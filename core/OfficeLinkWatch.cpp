/*
 * check starts at most one background read at a time, guarded by m_running. A watcher parented to
 * this object emits Checked with warning's text on this object's thread. read turns the rows of
 * OfficeLinkState() into slots, warning picks the message and sizeText formats its sizes.
 */
#include "OfficeLinkWatch.h"

#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>

void OfficeLinkWatch::check(const ConnectionParams &params)
{
    // A call made while a check runs is dropped, not queued.
    if (m_running)
        return; // the last check has not answered yet
    m_running = true;
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher] {
        m_running = false;
        const QString text = watcher->result();
        watcher->deleteLater();
        // Emitted even with an empty text, so a failed read looks the same as a healthy link.
        emit Checked(text);
    });
    watcher->setFuture(QtConcurrent::run([params]() -> QString {
        // params is captured by value; the copy is needed because the lambda's captures are const.
        ConnectionParams p = params;
        // A server that does not answer must not keep the check, and the next one, waiting.
        p.connectTimeoutS = 10;
        p.statementTimeoutMs = 10000;
        try {
            PgConnection db(p);
            return warning(read(db));
        } catch (const DbError &) {
            return {};
        }
    }));
}

QList<OfficeLinkSlot> OfficeLinkWatch::read(PgConnection &db)
{
    const PgResult rs = db.exec("select SlotName, Active, RetainedBytes, LimitBytes, WalStatus from OfficeLinkState()");
    QList<OfficeLinkSlot> links;
    for (int r = 0; r < rs.rows(); ++r)
        links.append({rs.text(r, 0), rs.text(r, 1) == QLatin1String("t"), rs.text(r, 2).toLongLong(),
                      rs.text(r, 3).toLongLong(), rs.text(r, 4)});
    return links;
}

QString OfficeLinkWatch::sizeText(qint64 bytes)
{
    constexpr qint64 MB = 1024 * 1024;
    // Rounds to the nearest MB. Example: 1536 MB gives (15360+512)/1024 = 15 tenths, "1.5 GB".
    const qint64 mb = (bytes + MB / 2) / MB;
    if (mb < 1024)
        return QStringLiteral("%1 MB").arg(mb);
    const qint64 tenths = (mb * 10 + 512) / 1024;
    return QStringLiteral("%1.%2 GB").arg(tenths / 10).arg(tenths % 10);
}

QString OfficeLinkWatch::warning(const QList<OfficeLinkSlot> &links)
{
    // A lost slot is searched in a pass of its own, so it wins over a size warning from an earlier
    // slot.
    for (const OfficeLinkSlot &s : links)
        if (s.walStatus == QLatin1String("lost"))
            return QStringLiteral("Ligacao ao escritorio perdida: o escritorio tem de ligar esta loja de novo "
                                  "(office-link --link-shop --relink).");
    for (const OfficeLinkSlot &s : links)
        if (s.retainedBytes > s.limitBytes || s.walStatus == QLatin1String("unreserved"))
            return QStringLiteral("O escritorio nao recebe as vendas: o servidor ja guarda %1 para ele (limite %2). "
                                  "Verifique a ligacao antes que o disco encha.")
                .arg(sizeText(s.retainedBytes), sizeText(s.limitBytes));
    return {};
}
