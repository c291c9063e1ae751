/*
 * Reads each piece in one pass: between sequences it skips plain ASCII and classifies the next
 * lead byte or ESC, inside one it checks each byte against m_low and m_high. m_pending, the range
 * and m_afterEsc carry an unfinished sequence or ESC into the next call.
 */
#include "Utf8Validator.h"

#include "ByteCounts.h"
#include "TextCodec.h"

#include <cstdint>
#include <cstring>

bool Utf8Validator::feed(const char *data, size_t n)
{
    if (!m_valid)
        return false;
    const auto *const begin = reinterpret_cast<const unsigned char *>(data);
    const auto *p = begin;
    const auto *const end = p + n;
    // An empty piece leaves the flag set for the next one, and has no *p to read.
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
            const int length = TextCodec::utf8Lead(c, m_low, m_high);
            if (length == 0) {
                m_valid = false;
                return false;
            }
            m_pending = length - 1;
        } else {
            const unsigned char c = *p++;
            if (c < m_low || c > m_high) {
                m_valid = false;
                return false;
            }
            // Only the byte right after the lead can have a narrower range, as A0 to BF after E0.
            m_low = 0x80;
            m_high = 0xBF;
            --m_pending;
        }
    }
    m_fed += qint64(n);
    return true;
}
