/*
 * Reads the input front to back through m_pos, which starts behind the flag byte, so every string
 * taken moves the start of what rest() returns. rest() itself does not advance; the string readers
 * do.
 */
#include "FuzzInput.h"

FuzzInput::FuzzInput(const std::uint8_t *data, std::size_t size)
    : m_data(data), m_size(size)
{
    if (m_size > 0) {
        m_flags = m_data[0];
        m_pos = 1;
    }
}

bool FuzzInput::flag(int bit) const
{
    return (m_flags >> bit) & 1;
}

QString FuzzInput::nextString()
{
    if (!utf16()) {
        std::size_t end = m_pos;
        while (end < m_size && m_data[end] != 0)
            ++end;
        const QString text = QString::fromUtf8(reinterpret_cast<const char *>(m_data + m_pos),
                                               qsizetype(end - m_pos));
        // Steps over the separator, so two NULs in a row yield an empty string between them.
        m_pos = end < m_size ? end + 1 : end;
        return text;
    }
    QString text;
    while (m_pos + 1 < m_size) {
        // Units are little-endian: bytes 41 00 make U+0041.
        const char16_t unit = char16_t(m_data[m_pos] | (m_data[m_pos + 1] << 8));
        m_pos += 2;
        if (unit == 0)
            return text;
        text.append(QChar(unit));
    }
    // Without a separator, an odd last byte is dropped and the input counts as used up.
    m_pos = m_size;
    return text;
}

QString FuzzInput::restString()
{
    const QByteArray bytes = rest();
    m_pos = m_size;
    if (!utf16())
        return QString::fromUtf8(bytes);
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype k = 0; k < text.size(); ++k)
        text[k] = QChar(char16_t(std::uint8_t(bytes[2 * k]) | (std::uint8_t(bytes[2 * k + 1]) << 8)));
    return text;
}

QByteArray FuzzInput::rest() const
{
    return QByteArray(reinterpret_cast<const char *>(m_data + m_pos), qsizetype(m_size - m_pos));
}

bool FuzzInput::atEnd() const
{
    return m_pos >= m_size;
}
