#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

/// Reads a fuzzer's bytes as a program would read its inputs: small numbers first, then texts
/// separated by a chosen byte, the rest as one text. Never reads past the end.
class FuzzInput {
public:
    FuzzInput(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    [[nodiscard]] uint8_t byte() { return m_pos < m_size ? m_data[m_pos++] : 0; }

    /// The text up to the next NUL byte (or the end), read as UTF-8.
    [[nodiscard]] QString text()
    {
        const size_t start = m_pos;
        while (m_pos < m_size && m_data[m_pos] != 0)
            ++m_pos;
        const QString s = QString::fromUtf8(reinterpret_cast<const char *>(m_data + start), qsizetype(m_pos - start));
        if (m_pos < m_size)
            ++m_pos; // the separator
        return s;
    }

    [[nodiscard]] QString rest()
    {
        const QString s = QString::fromUtf8(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos));
        m_pos = m_size;
        return s;
    }

    [[nodiscard]] bool atEnd() const { return m_pos >= m_size; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_pos = 0;
};
