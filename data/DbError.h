#pragma once

#include <QString>
#include <stdexcept>

/// A failure reported by the database server or by libpq, carrying the server's own text
/// (never a password or a connection string).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message, const QString &sqlState = {}, bool connectionLost = false)
        : std::runtime_error(message.toStdString()), m_message(message), m_sqlState(sqlState),
          m_connectionLost(connectionLost) {}

    [[nodiscard]] const QString &message() const { return m_message; }
    /// Five-character SQLSTATE, empty when the failure did not come from the server.
    [[nodiscard]] const QString &sqlState() const { return m_sqlState; }
    /// True when the connection itself broke or could not be made (server gone, starting or
    /// stopping, network down); false when the server refused a login it answered.
    [[nodiscard]] bool connectionLost() const { return m_connectionLost; }

private:
    QString m_message;
    QString m_sqlState;
    bool m_connectionLost = false;
};

/// The text a failure shows the user: the server's own text for a DbError (every exception
/// here carries UTF-8 text).
[[nodiscard]] inline QString ErrorText(const std::exception &e) { return QString::fromUtf8(e.what()); }

/// A value outside the range of the integer it has to fit (an identifier, a small setting).
class OverflowError : public std::runtime_error {
public:
    OverflowError() : std::runtime_error("Overflow") {}
};
