#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

/// The receipt printer's port: the device file of the setting POS_Invoice/PORT (/dev/lp0 unless
/// the workstation names another), written as a file.
class ReceiptPort {
public:
    /// The device the workstation's setting names.
    [[nodiscard]] static QString DevicePath();

    /// Opens the port for writing. False on failure, with the system's description and
    /// number; a port this object holds open already is a failure too ("File already open", 55).
    bool open(QString &description, int &errorNumber);
    /// Writes everything and flushes it to the device. @throw std::runtime_error on failure,
    /// and when the port is not open.
    void write(const QByteArray &bytes);
    /// Closes the port; a port that is not open is ignored.
    void close();
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }

    /// The number of the failure "File already open".
    static constexpr int AlreadyOpen = 55;

private:
    QFile m_file;
};
