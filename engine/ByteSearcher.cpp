#include "ByteSearcher.h"

#include "CpuFeatures.h"

#include <bit>
#include <cstring>

namespace {

char upperOf(char c)
{
    return (c >= 'a' && c <= 'z') ? char(c - 32) : c;
}

char lowerOf(char c)
{
    return (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
}

// How often a byte turns up in source code and prose, roughly, per thousand bytes.
int frequency(unsigned char c)
{
    static const int letters[26] = {82, 15, 28, 43, 127, 22, 20, 61, 70, 2, 8, 40, 24,
                                    67, 75, 19, 1, 60, 63, 91, 28, 10, 24, 2, 20, 1};
    if (c >= 'a' && c <= 'z')
        return letters[c - 'a'];
    if (c >= 'A' && c <= 'Z')
        return letters[c - 'A'] / 5 + 1;
    if (c >= '0' && c <= '9')
        return 10;
    switch (c) {
    case ' ': return 150;
    case '\t': case '\n': case '_': return 35;
    case '(': case ')': case ';': case ',': case '.': case '*': case '=': case '-': return 15;
    default: return c < 0x80 ? 5 : 3;
    }
}

} // namespace

ByteSearcher::Filter ByteSearcher::chooseFilter(QByteArrayView needle, bool asciiCaseless)
{
    const size_t m = size_t(needle.size());
    if (m == 0)
        return {};
    auto cost = [&](size_t k) {
        const auto c = static_cast<unsigned char>(needle[qsizetype(k)]);
        // Caseless, a letter's other case comes through the filter as well.
        const char other = upperOf(char(c));
        return frequency(c) + (asciiCaseless && other != char(c) ? frequency(static_cast<unsigned char>(other)) : 0);
    };
    // The rarest byte, then the rarest other one (another byte value where there is one).
    size_t a = 0;
    for (size_t k = 1; k < m; ++k)
        if (cost(k) < cost(a))
            a = k;
    size_t b = a == 0 ? m - 1 : 0;
    for (size_t k = 0; k < m; ++k) {
        if (k == a)
            continue;
        const bool sameByte = needle[qsizetype(k)] == needle[qsizetype(a)];
        const bool bSame = needle[qsizetype(b)] == needle[qsizetype(a)];
        if ((bSame && !sameByte) || (sameByte == bSame && cost(k) < cost(b)))
            b = k;
    }
    return {std::min(a, b), std::max(a, b)};
}

ByteSearcher::ByteSearcher(QByteArrayView needle, bool asciiCaseless, Filter filter)
    : m_needle(needle)
    , m_caseless(asciiCaseless)
    , m_at1(filter.at1)
    , m_at2(filter.at2)
{
    if (m_needle.isEmpty())
        return;
    const char b1 = m_needle[qsizetype(m_at1)];
    const char b2 = m_needle[qsizetype(m_at2)];
    m_byte1[0] = b1;
    m_byte1[1] = m_caseless ? upperOf(b1) : b1;
    m_byte2[0] = b2;
    m_byte2[1] = m_caseless ? upperOf(b2) : b2;
}

bool ByteSearcher::matchesAt(const char *at) const
{
    const size_t m = size_t(m_needle.size());
    const char *needle = m_needle.data();
    if (!m_caseless)
        return std::memcmp(at, needle, m) == 0;
    for (size_t k = 0; k < m; ++k)
        if (lowerOf(at[k]) != needle[k])
            return false;
    return true;
}

#ifdef KTR_X86_SIMD

// The filters test a block of candidate starts at once: at each start the two chosen bytes
// must be where the needle has them, in either case. Each candidate is then compared whole.
// They leave i at the first start they did not test.
template <bool Caseless>
std::ptrdiff_t ByteSearcher::findSse2(const char *data, size_t &i, size_t lastStart) const
{
    const __m128i first0 = _mm_set1_epi8(m_byte1[0]);
    const __m128i first1 = _mm_set1_epi8(m_byte1[1]);
    const __m128i last0 = _mm_set1_epi8(m_byte2[0]);
    const __m128i last1 = _mm_set1_epi8(m_byte2[1]);
    while (i + 16 <= lastStart + 1) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m_at1));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m_at2));
        __m128i fa = _mm_cmpeq_epi8(a, first0);
        __m128i fb = _mm_cmpeq_epi8(b, last0);
        if constexpr (Caseless) {
            fa = _mm_or_si128(fa, _mm_cmpeq_epi8(a, first1));
            fb = _mm_or_si128(fb, _mm_cmpeq_epi8(b, last1));
        }
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(fa, fb)));
        while (mask) {
            const unsigned bit = unsigned(std::countr_zero(mask));
            if (matchesAt(data + i + bit))
                return std::ptrdiff_t(i + bit);
            mask &= mask - 1;
        }
        i += 16;
    }
    return -1;
}

template <bool Caseless>
KTR_TARGET("avx2") std::ptrdiff_t ByteSearcher::findAvx2(const char *data, size_t &i,
                                                                         size_t lastStart) const
{
    const __m256i first0 = _mm256_set1_epi8(m_byte1[0]);
    const __m256i first1 = _mm256_set1_epi8(m_byte1[1]);
    const __m256i last0 = _mm256_set1_epi8(m_byte2[0]);
    const __m256i last1 = _mm256_set1_epi8(m_byte2[1]);
    while (i + 32 <= lastStart + 1) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + m_at1));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + m_at2));
        __m256i fa = _mm256_cmpeq_epi8(a, first0);
        __m256i fb = _mm256_cmpeq_epi8(b, last0);
        if constexpr (Caseless) {
            fa = _mm256_or_si256(fa, _mm256_cmpeq_epi8(a, first1));
            fb = _mm256_or_si256(fb, _mm256_cmpeq_epi8(b, last1));
        }
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(fa, fb)));
        while (mask) {
            const unsigned bit = unsigned(std::countr_zero(mask));
            if (matchesAt(data + i + bit))
                return std::ptrdiff_t(i + bit);
            mask &= mask - 1;
        }
        i += 32;
    }
    return findSse2<Caseless>(data, i, lastStart);
}

#endif

std::ptrdiff_t ByteSearcher::find(const char *data, size_t n, size_t from) const
{
    const size_t m = size_t(m_needle.size());
    if (m == 0 || n < m || from > n - m)
        return -1;
    const size_t lastStart = n - m; // the last offset where the needle fits
    size_t i = from;
    if (m == 1 && !m_caseless) {
        const void *hit = std::memchr(data + i, m_byte1[0], n - i);
        return hit ? static_cast<const char *>(hit) - data : -1;
    }
#ifdef KTR_X86_SIMD
    std::ptrdiff_t found;
    if (CpuFeatures::hasAvx2())
        found = m_caseless ? findAvx2<true>(data, i, lastStart) : findAvx2<false>(data, i, lastStart);
    else
        found = m_caseless ? findSse2<true>(data, i, lastStart) : findSse2<false>(data, i, lastStart);
    if (found >= 0)
        return found;
#endif
    for (; i <= lastStart; ++i) {
        const char c = data[i + m_at1];
        if ((c == m_byte1[0] || c == m_byte1[1]) && matchesAt(data + i))
            return std::ptrdiff_t(i);
    }
    return -1;
}
