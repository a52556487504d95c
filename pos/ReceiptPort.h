#pragma once

#include <QByteArray>
#include <QString>

/// The receipt printer's port: the device file of the setting POS_Invoice/PORT (/dev/lp0 unless
/// the workstation names another), written as a file.
///
/// Nothing here ever waits without bound: the port is opened without blocking, and a write that
/// the printer does not take within the time given (out of paper, cable pulled, a queue nobody
/// reads) fails instead of freezing the till.
class ReceiptPort {
public:
    ReceiptPort() = default;
    ~ReceiptPort();
    ReceiptPort(const ReceiptPort &) = delete;
    ReceiptPort &operator=(const ReceiptPort &) = delete;

    /// The device the workstation's setting names.
    [[nodiscard]] static QString DevicePath();

    /// Opens the port for writing. False on failure, with the system's description and
    /// number; a port this object holds open already is a failure too ("File already open", 55).
    bool open(QString &description, int &errorNumber);
    /// Writes everything within `timeoutMs`, keeping the screen painted meanwhile.
    /// @throw std::runtime_error on failure, on time-out, and when the port is not open.
    void write(const QByteArray &bytes, int timeoutMs = WriteTimeoutMs);
    /// Closes the port; a port that is not open is ignored.
    void close();
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }

    /// The number of the failure "File already open".
    static constexpr int AlreadyOpen = 55;
    /// How long a receipt may take to go down the port.
    static constexpr int WriteTimeoutMs = 3000;

private:
    int m_fd = -1;
};
