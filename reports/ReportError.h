#pragma once

#include <QString>
#include <stdexcept>

/// A template that cannot be read, a component that is missing, a field the data does not hold:
/// anything that stops a report from being built, with a text meant for the user.
class ReportError : public std::runtime_error {
public:
    explicit ReportError(const QString &message) : std::runtime_error(message.toStdString()), m_message(message) {}
    [[nodiscard]] const QString &message() const { return m_message; }

private:
    QString m_message;
};
