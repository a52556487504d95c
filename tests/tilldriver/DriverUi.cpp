/*
 * Routes each message to the list that the showing thread chose with collectInto, or to a shared
 * stray list under a mutex.
 */
#include "DriverUi.h"

#include <stdexcept>

namespace {
thread_local QList<QPair<QString, Ui::Icon>> *t_sink = nullptr;
} // namespace

DriverUi::DriverUi() { Ui::install(this); }

DriverUi::~DriverUi() { Ui::install(nullptr); }

void DriverUi::collectInto(QList<QPair<QString, Icon>> *sink) { t_sink = sink; }

QStringList DriverUi::stray() const
{
    QMutexLocker lock(&m_mutex);
    return m_stray;
}

void DriverUi::message(const QString &text, Icon icon, const QString &)
{
    if (t_sink) {
        // The sink is used only by the thread that set it, so no lock is taken.
        t_sink->append({text, icon});
        return;
    }
    QMutexLocker lock(&m_mutex);
    m_stray << text;
}

void DriverUi::endProgram() { throw std::runtime_error("a till tried to end the program"); }
