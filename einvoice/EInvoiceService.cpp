/*
 * Owns this process's one sender thread through two file-level pointers. start builds the options
 * from the settings, moves a new sender onto a new thread and starts it when the thread starts.
 * stop halts the sender and tears the thread down, and wake queues a wake-up.
 */
#include "EInvoiceService.h"

#include "Adapter.h"
#include "AppContext.h"
#include "DbError.h"
#include "EInvoiceSender.h"
#include "EInvoiceSettings.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace EInvoiceService {

namespace {
QThread *thread = nullptr;
QPointer<EInvoiceSender> sender;
} // namespace

QString start()
{
    // Calling start again first tears down any running sender, so a restart picks up changed
    // settings.
    stop();
    EInvoiceSettings s = EInvoiceSettings::load();
    if (!s.configured() || !s.runSender || !AppContext.Adapter)
        return QStringLiteral("Este posto nao envia documentos a AGT.");
    EInvoiceSender::Options o;
    try {
        s.loadShop();
        o.builder = std::make_shared<const AgtRequestBuilder>(s.builder());
        o.database = AppContext.Adapter->connectionParams();
    } catch (const EInvoiceError &e) {
        return e.message();
    } catch (const DbError &e) {
        return e.message();
    }
    if (const QString problem = s.endpoint().problem(); !problem.isEmpty())
        return problem;
    o.endpoint = s.endpoint();
    o.batchSize = s.batchSize;
    o.contingencyAfterMs = s.contingencyAfterSeconds * 1000;
    thread = new QThread;
    thread->setObjectName(QStringLiteral("AGT"));
    sender = new EInvoiceSender(o);
    sender->moveToThread(thread);
    // The sender has no parent so that it can be moved, and its deletion is tied to its thread's
    // finished signal, which also clears the QPointer.
    QObject::connect(thread, &QThread::finished, sender, &QObject::deleteLater);
    QObject::connect(thread, &QThread::started, sender, &EInvoiceSender::start);
    thread->start();
    // The quit hook is connected only once per process, however many restarts happen.
    static bool hooked = false;
    if (!hooked && QCoreApplication::instance()) {
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, [] { stop(); });
        hooked = true;
    }
    return {};
}

void stop()
{
    if (!thread)
        return;
    // Blocks until the sender's stop has run on its own thread; calling this from that thread
    // would deadlock.
    if (sender)
        QMetaObject::invokeMethod(sender, &EInvoiceSender::stop, Qt::BlockingQueuedConnection);
    thread->quit();
    thread->wait();
    delete thread;
    thread = nullptr;
}

bool isRunning() { return thread && thread->isRunning(); }

void wake()
{
    if (sender)
        QMetaObject::invokeMethod(sender, &EInvoiceSender::wake, Qt::QueuedConnection);
}

} // namespace EInvoiceService
