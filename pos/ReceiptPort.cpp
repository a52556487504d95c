#include "ReceiptPort.h"

#include "Settings.h"

#include <stdexcept>

QString ReceiptPort::DevicePath()
{
    return Settings::GetSetting(QString::fromLatin1(Settings::PosInvoice), QString::fromLatin1(Settings::Port),
                                QString::fromLatin1(Settings::DefaultReceiptPort));
}

bool ReceiptPort::open(QString &description, int &errorNumber)
{
    if (m_file.isOpen()) {
        description = QStringLiteral("File already open");
        errorNumber = AlreadyOpen;
        return false;
    }
    m_file.setFileName(DevicePath());
    // A printer device ignores truncation; a file standing in for one holds just this receipt.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        description = m_file.errorString();
        errorNumber = int(m_file.error());
        return false;
    }
    return true;
}

void ReceiptPort::write(const QByteArray &bytes)
{
    if (!m_file.isOpen())
        throw std::runtime_error("Bad file name or number");
    if (m_file.write(bytes) != bytes.size() || !m_file.flush())
        throw std::runtime_error(m_file.errorString().toStdString());
}

void ReceiptPort::close()
{
    if (m_file.isOpen())
        m_file.close();
}
