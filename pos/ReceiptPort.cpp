#include "ReceiptPort.h"

#include "Settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QDeadlineTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

} // namespace

ReceiptPort::~ReceiptPort() { close(); }

QString ReceiptPort::DevicePath()
{
    return Settings::GetSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::Port),
                                QString::fromLatin1(Settings::DefaultReceiptPort));
}

bool ReceiptPort::open(QString &description, int &errorNumber)
{
    if (m_fd >= 0) {
        description = QStringLiteral("File already open");
        errorNumber = AlreadyOpen;
        return false;
    }
    // Non-blocking, so that a printer that is off or a queue with no reader answers at once. A
    // printer device ignores truncation; a file standing in for one holds just this receipt.
    const QByteArray path = QFile::encodeName(DevicePath());
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        errorNumber = errno;
        description = systemError(errorNumber);
        return false;
    }
    m_fd = fd;
    return true;
}

void ReceiptPort::write(const QByteArray &bytes, int timeoutMs)
{
    if (m_fd < 0)
        throw std::runtime_error("Bad file name or number");
    const QDeadlineTimer deadline(timeoutMs);
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            throw std::runtime_error(systemError(errno).toStdString());
        if (deadline.hasExpired())
            throw std::runtime_error(QStringLiteral("A impressora de recibos nao aceitou o recibo em %1 segundos.")
                                         .arg(timeoutMs / 1000.0)
                                         .toStdString());
        // Wait in short slices so that the till repaints; keys wait for the end of the sale.
        pollfd p{m_fd, POLLOUT, 0};
        ::poll(&p, 1, int(std::min<qint64>(50, std::max<qint64>(1, deadline.remainingTime()))));
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void ReceiptPort::close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
