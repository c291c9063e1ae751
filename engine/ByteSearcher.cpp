#include "ByteSearcher.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

char upperOf(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

char lowerOf(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

} // namespace

ByteSearcher::ByteSearcher(const QByteArray &needle, bool asciiCaseless)
    : m_needle(needle)
    , m_caseless(asciiCaseless)
{
    if (m_needle.isEmpty())
        return;
    const char first = m_needle.front();
    const char last = m_needle.back();
    m_first[0] = first;
    m_first[1] = m_caseless ? upperOf(first) : first;
    m_last[0] = last;
    m_last[1] = m_caseless ? upperOf(last) : last;
}

bool ByteSearcher::matchesAt(const char *at) const
{
    const size_t m = size_t(m_needle.size());
    const char *needle = m_needle.constData();
    if (!m_caseless)
        return std::memcmp(at, needle, m) == 0;
    for (size_t k = 0; k < m; ++k)
        if (lowerOf(at[k]) != needle[k])
            return false;
    return true;
}

std::ptrdiff_t ByteSearcher::find(const char *data, size_t n, size_t from) const
{
    const size_t m = size_t(m_needle.size());
    if (m == 0 || n < m || from > n - m)
        return -1;
    const size_t lastStart = n - m; // the last offset where the needle fits
    size_t i = from;
    if (m == 1 && !m_caseless) {
        const void *hit = std::memchr(data + i, m_first[0], n - i);
        return hit ? static_cast<const char *>(hit) - data : -1;
    }
#if defined(__SSE2__)
    const __m128i first0 = _mm_set1_epi8(m_first[0]);
    const __m128i first1 = _mm_set1_epi8(m_first[1]);
    const __m128i last0 = _mm_set1_epi8(m_last[0]);
    const __m128i last1 = _mm_set1_epi8(m_last[1]);
    // Blocks of sixteen candidate starts, as long as their last bytes lie inside the data.
    while (i + 16 <= lastStart + 1) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m - 1));
        const __m128i fa = _mm_or_si128(_mm_cmpeq_epi8(a, first0), _mm_cmpeq_epi8(a, first1));
        const __m128i fb = _mm_or_si128(_mm_cmpeq_epi8(b, last0), _mm_cmpeq_epi8(b, last1));
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(fa, fb)));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (matchesAt(data + i + bit))
                return std::ptrdiff_t(i + bit);
            mask &= mask - 1;
        }
        i += 16;
    }
#endif
    for (; i <= lastStart; ++i) {
        const char c = data[i];
        if ((c == m_first[0] || c == m_first[1]) && matchesAt(data + i))
            return std::ptrdiff_t(i);
    }
    return -1;
}
