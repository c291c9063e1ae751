#include "ByteSearcher.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KTR_X86_SIMD 1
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

#ifdef KTR_X86_SIMD

// The filters test a block of candidate starts at once: the byte at each start must be one
// of the first byte's cases, the byte needle-length later one of the last byte's. Each
// candidate is then compared whole. They leave i at the first start they did not test.
template <bool Caseless>
std::ptrdiff_t ByteSearcher::findSse2(const char *data, size_t &i, size_t lastStart) const
{
    const size_t m = size_t(m_needle.size());
    const __m128i first0 = _mm_set1_epi8(m_first[0]);
    const __m128i first1 = _mm_set1_epi8(m_first[1]);
    const __m128i last0 = _mm_set1_epi8(m_last[0]);
    const __m128i last1 = _mm_set1_epi8(m_last[1]);
    while (i + 16 <= lastStart + 1) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i + m - 1));
        __m128i fa = _mm_cmpeq_epi8(a, first0);
        __m128i fb = _mm_cmpeq_epi8(b, last0);
        if constexpr (Caseless) {
            fa = _mm_or_si128(fa, _mm_cmpeq_epi8(a, first1));
            fb = _mm_or_si128(fb, _mm_cmpeq_epi8(b, last1));
        }
        unsigned mask = unsigned(_mm_movemask_epi8(_mm_and_si128(fa, fb)));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
            if (matchesAt(data + i + bit))
                return std::ptrdiff_t(i + bit);
            mask &= mask - 1;
        }
        i += 16;
    }
    return -1;
}

template <bool Caseless>
__attribute__((target("avx2"))) std::ptrdiff_t ByteSearcher::findAvx2(const char *data, size_t &i,
                                                                         size_t lastStart) const
{
    const size_t m = size_t(m_needle.size());
    const __m256i first0 = _mm256_set1_epi8(m_first[0]);
    const __m256i first1 = _mm256_set1_epi8(m_first[1]);
    const __m256i last0 = _mm256_set1_epi8(m_last[0]);
    const __m256i last1 = _mm256_set1_epi8(m_last[1]);
    while (i + 32 <= lastStart + 1) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + i + m - 1));
        __m256i fa = _mm256_cmpeq_epi8(a, first0);
        __m256i fb = _mm256_cmpeq_epi8(b, last0);
        if constexpr (Caseless) {
            fa = _mm256_or_si256(fa, _mm256_cmpeq_epi8(a, first1));
            fb = _mm256_or_si256(fb, _mm256_cmpeq_epi8(b, last1));
        }
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(fa, fb)));
        while (mask) {
            const unsigned bit = unsigned(__builtin_ctz(mask));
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
        const void *hit = std::memchr(data + i, m_first[0], n - i);
        return hit ? static_cast<const char *>(hit) - data : -1;
    }
#ifdef KTR_X86_SIMD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    std::ptrdiff_t found;
    if (avx2)
        found = m_caseless ? findAvx2<true>(data, i, lastStart) : findAvx2<false>(data, i, lastStart);
    else
        found = m_caseless ? findSse2<true>(data, i, lastStart) : findSse2<false>(data, i, lastStart);
    if (found >= 0)
        return found;
#endif
    for (; i <= lastStart; ++i) {
        const char c = data[i];
        if ((c == m_first[0] || c == m_first[1]) && matchesAt(data + i))
            return std::ptrdiff_t(i);
    }
    return -1;
}
