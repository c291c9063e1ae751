#include "ByteCounts.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define KTR_X86_SIMD 1
#endif

namespace ByteCounts {

size_t count(const char *p, size_t n, char c)
{
    size_t total = 0;
    size_t k = 0;
#if defined(__SSE2__)
    const __m128i needle = _mm_set1_epi8(c);
    // Up to 255 blocks add into per-lane byte counters before they are summed.
    while (n - k >= 16) {
        __m128i acc = _mm_setzero_si128();
        const size_t blocks = std::min<size_t>((n - k) / 16, 255);
        for (size_t b = 0; b < blocks; ++b, k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        total += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; k < n; ++k)
        total += p[k] == c;
    return total;
}

size_t utf16Units(const char *p, size_t n)
{
    size_t units = 0;
    size_t k = 0;
#if defined(__SSE2__)
    // Continuation bytes (0x80..0xBF) are below -64 as signed bytes; four-byte leads
    // (0xF0..0xF7 in valid text) are at or above -16 and negative.
    const __m128i contLimit = _mm_set1_epi8(-64);
    const __m128i fourLow = _mm_set1_epi8(-17);
    const __m128i zero = _mm_setzero_si128();
    while (n - k >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        if (high != 0) {
            const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, contLimit)));
            const unsigned four = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, fourLow), _mm_cmplt_epi8(v, zero))));
            units += 16 - size_t(__builtin_popcount(cont)) + size_t(__builtin_popcount(four));
        } else {
            units += 16;
        }
        k += 16;
    }
#endif
    for (; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(p[k]);
        units += (b & 0xC0) != 0x80;
        units += b >= 0xF0;
    }
    return units;
}

#ifdef KTR_X86_SIMD
namespace {

__attribute__((target("avx2"))) size_t asciiPrefixAvx2(const char *p, size_t n)
{
    size_t k = 0;
    while (n - k >= 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k + 32));
        if (_mm256_movemask_epi8(_mm256_or_si256(a, b)) != 0)
            break;
        k += 64;
    }
    return k;
}

} // namespace
#endif

size_t asciiPrefix(const char *p, size_t n)
{
    size_t k = 0;
#ifdef KTR_X86_SIMD
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2)
        k = asciiPrefixAvx2(p, n);
#endif
    while (n - k >= 8) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        if (word & 0x8080808080808080ULL)
            break;
        k += 8;
    }
    while (k < n && static_cast<unsigned char>(p[k]) < 0x80)
        ++k;
    return k;
}

bool isAscii(const char *p, size_t n)
{
    return asciiPrefix(p, n) == n;
}

} // namespace ByteCounts
