#include "Utf8Validator.h"

#include "ByteCounts.h"

#include <cstdint>
#include <cstring>

bool Utf8Validator::feed(const char *data, size_t n)
{
    if (!m_valid)
        return false;
    const auto *const begin = reinterpret_cast<const unsigned char *>(data);
    const auto *p = begin;
    const auto *const end = p + n;
    if (m_afterEsc && n > 0) {
        m_isoShift = m_isoShift || *p == '$' || *p == '(';
        m_afterEsc = false;
    }
    while (p < end) {
        if (m_pending == 0) {
            // Most text is ASCII: skip it many bytes at a time.
            p += ByteCounts::plainAsciiPrefix(reinterpret_cast<const char *>(p), size_t(end - p));
            if (p == end)
                break;
            const unsigned char c = *p++;
            if (m_telling < 0)
                m_telling = m_fed + (p - 1 - begin);
            if (c < 0x80) { // ESC
                if (p == end)
                    m_afterEsc = true;
                else
                    m_isoShift = m_isoShift || *p == '$' || *p == '(';
                continue;
            }
            m_ascii = false;
            // The ranges of the second byte exclude overlong forms, surrogates and code
            // points above U+10FFFF (table 3-7 of the Unicode standard).
            m_low = 0x80;
            m_high = 0xBF;
            if (c >= 0xC2 && c <= 0xDF) {
                m_pending = 1;
            } else if (c >= 0xE0 && c <= 0xEF) {
                m_pending = 2;
                if (c == 0xE0)
                    m_low = 0xA0;
                else if (c == 0xED)
                    m_high = 0x9F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                m_pending = 3;
                if (c == 0xF0)
                    m_low = 0x90;
                else if (c == 0xF4)
                    m_high = 0x8F;
            } else {
                m_valid = false;
                return false;
            }
        } else {
            const unsigned char c = *p++;
            if (c < m_low || c > m_high) {
                m_valid = false;
                return false;
            }
            m_low = 0x80;
            m_high = 0xBF;
            --m_pending;
        }
    }
    m_fed += qint64(n);
    return true;
}
