/*
 * Counts bytes, line ends and UTF-16 units in raw memory, and measures how far a text stays ASCII.
 * The functions share one shape: a vector loop takes whole blocks while enough bytes remain, and a
 * scalar loop continues from the same index k, so unaligned starts and any length work, zero
 * included. Which vector code runs depends on the build and, for AVX2 and popcnt, on a check of
 * the processor at run time. The scalar loops apply the same rules as the vector ones, so the
 * result does not depend on the path taken.
 */
#include "ByteCounts.h"

#include "CpuFeatures.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace ByteCounts {

size_t count(const char *p, size_t n, char c)
{
    size_t total = 0;
    size_t k = 0;
#ifdef KTR_SSE2
    const __m128i needle = _mm_set1_epi8(c);
    // Up to 255 blocks add into per-lane byte counters before they are summed.
    while (n - k >= 16) {
        __m128i acc = _mm_setzero_si128();
        // A byte lane gains at most one per block, so 255 blocks are the most it can hold; one
        // more could wrap it to zero.
        const size_t blocks = std::min<size_t>((n - k) / 16, 255);
        for (size_t b = 0; b < blocks; ++b, k += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
            // A matching lane compares to 0xFF, which is -1, so subtracting it adds one.
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, needle));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        // The sum comes in two halves, one per eight lanes, in 16-bit words 0 and 4. Each is at
        // most 8 * 255 = 2040, so neither word overflows.
        total += size_t(_mm_cvtsi128_si32(sums)) + size_t(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; k < n; ++k)
        total += p[k] == c;
    return total;
}

namespace {

// Inlined so that the body is compiled again inside utf16UnitsPopcnt, where std::popcount can use
// the instruction that function's target allows.
KTR_ALWAYS_INLINE size_t utf16UnitsIn(const char *p, size_t n)
{
    size_t units = 0;
    size_t k = 0;
#ifdef KTR_SSE2
    // Continuation bytes (0x80..0xBF) are below -64 as signed bytes; four-byte leads
    // (0xF0..0xF7 in valid text) are at or above -16 and negative.
    const __m128i contLimit = _mm_set1_epi8(-64);
    const __m128i fourLow = _mm_set1_epi8(-17);
    const __m128i zero = _mm_setzero_si128();
    while (n - k >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + k));
        const unsigned high = unsigned(_mm_movemask_epi8(v));
        // A block without high bits is pure ASCII, one unit per byte, and skips the two further
        // comparisons.
        if (high != 0) {
            const unsigned cont = unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(v, contLimit)));
            const unsigned four = unsigned(
                _mm_movemask_epi8(_mm_and_si128(_mm_cmpgt_epi8(v, fourLow), _mm_cmplt_epi8(v, zero))));
            // Every byte counts one, continuation bytes are taken off and four-byte leads add one
            // more: E2 82 AC gives 3 - 2 = 1 unit, F0 9F 98 80 gives 4 - 3 + 1 = 2, a surrogate
            // pair.
            units += 16 - size_t(std::popcount(cont)) + size_t(std::popcount(four));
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
// The same with the machine's popcount instruction (without it the count is a library call).
KTR_TARGET("popcnt") size_t utf16UnitsPopcnt(const char *p, size_t n)
{
    return utf16UnitsIn(p, n);
}
#endif

} // namespace

size_t utf16Units(const char *p, size_t n)
{
#ifdef KTR_X86_SIMD
    if (CpuFeatures::hasPopcnt())
        return utf16UnitsPopcnt(p, n);
#endif
    return utf16UnitsIn(p, n);
}

#ifdef KTR_X86_SIMD
namespace {

template <bool StopAtEsc>
KTR_TARGET("avx2") size_t asciiPrefixAvx2(const char *p, size_t n)
{
    const __m256i esc = _mm256_set1_epi8(0x1B);
    size_t k = 0;
    while (n - k >= 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k + 32));
        // The sign bit survives the OR if either half has a byte of 0x80 or above, so one mask
        // tests all 64 bytes.
        __m256i stop = _mm256_or_si256(a, b);
        if constexpr (StopAtEsc)
            stop = _mm256_or_si256(stop, _mm256_or_si256(_mm256_cmpeq_epi8(a, esc), _mm256_cmpeq_epi8(b, esc)));
        // The block with the stopping byte is left uncounted; asciiPrefixOf finds the exact place
        // in it.
        if (_mm256_movemask_epi8(stop) != 0)
            break;
        k += 64;
    }
    return k;
}

} // namespace
#endif

#ifdef KTR_X86_SIMD
namespace {

KTR_TARGET("avx2") size_t sumBytes(__m256i acc)
{
    // Sums each group of eight lanes into a 64-bit number, four in all, which are then added up.
    const __m256i sums = _mm256_sad_epu8(acc, _mm256_setzero_si256());
    return size_t(_mm256_extract_epi64(sums, 0)) + size_t(_mm256_extract_epi64(sums, 1))
        + size_t(_mm256_extract_epi64(sums, 2)) + size_t(_mm256_extract_epi64(sums, 3));
}

// Each comparison adds one to the byte lanes it matches; up to 255 blocks add up in those
// lanes before they are summed, so that a block costs no mask or popcount.
KTR_TARGET("avx2") size_t lineCountsAvx2(const char *p, size_t n, LineCounts &c)
{
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i contLimit = _mm256_set1_epi8(-64);
    const __m256i fourLow = _mm256_set1_epi8(-17);
    const __m256i zero = _mm256_setzero_si256();
    size_t k = 0;
    while (n - k >= 32) {
        const size_t blocks = std::min<size_t>((n - k) / 32, 255);
        __m256i lfs = zero;
        __m256i crs = zero;
        __m256i conts = zero;
        __m256i fours = zero;
        for (size_t b = 0; b < blocks; ++b, k += 32) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p + k));
            lfs = _mm256_sub_epi8(lfs, _mm256_cmpeq_epi8(v, lf));
            crs = _mm256_sub_epi8(crs, _mm256_cmpeq_epi8(v, cr));
            // AVX2 compares signed bytes only for equal and greater, so "below the limit" is
            // written with the operands swapped.
            conts = _mm256_sub_epi8(conts, _mm256_cmpgt_epi8(contLimit, v));
            fours = _mm256_sub_epi8(fours, _mm256_and_si256(_mm256_cmpgt_epi8(v, fourLow), _mm256_cmpgt_epi8(zero, v)));
        }
        c.lf += sumBytes(lfs);
        c.cr += sumBytes(crs);
        c.units += blocks * 32 - sumBytes(conts) + sumBytes(fours);
    }
    return k;
}

} // namespace
#endif

LineCounts lineCounts(const char *p, size_t n)
{
    LineCounts c;
    size_t k = 0;
#ifdef KTR_X86_SIMD
    // The vector pass adds to c and returns how many bytes it covered, a multiple of 32; the loop
    // below adds the rest.
    if (CpuFeatures::hasAvx2())
        k = lineCountsAvx2(p, n, c);
#endif
    for (; k < n; ++k) {
        const unsigned char b = static_cast<unsigned char>(p[k]);
        c.lf += b == '\n';
        c.cr += b == '\r';
        c.units += ((b & 0xC0) != 0x80) + (b >= 0xF0);
    }
    return c;
}

namespace {

template <bool StopAtEsc>
size_t asciiPrefixOf(const char *p, size_t n)
{
    size_t k = 0;
#ifdef KTR_X86_SIMD
    if (CpuFeatures::hasAvx2())
        k = asciiPrefixAvx2<StopAtEsc>(p, n);
#endif
    constexpr uint64_t ones = 0x0101010101010101ULL;
    constexpr uint64_t highs = 0x8080808080808080ULL;
    while (n - k >= 8) {
        uint64_t word;
        std::memcpy(&word, p + k, 8);
        if (word & highs)
            break;
        if constexpr (StopAtEsc) {
            const uint64_t esc = word ^ (ones * 0x1B); // a zero byte where word has ESC
            // Subtracting one from each byte sets the high bit of a zero byte. A borrow can mark a
            // wrong byte only above a real zero, so the test is exact about whether the word holds
            // an ESC, though not about where.
            if ((esc - ones) & ~esc & highs)
                break;
        }
        k += 8;
    }
    // Takes the last bytes when fewer than eight remain, and also walks into the word that ended
    // the loop above: with "abc" followed by 0xC3 it stops at k + 3.
    while (k < n && static_cast<unsigned char>(p[k]) < 0x80 && (!StopAtEsc || p[k] != 0x1B))
        ++k;
    return k;
}

} // namespace

size_t asciiPrefix(const char *p, size_t n)
{
    return asciiPrefixOf<false>(p, n);
}

size_t plainAsciiPrefix(const char *p, size_t n)
{
    return asciiPrefixOf<true>(p, n);
}

bool isAscii(const char *p, size_t n)
{
    // An empty range counts as ASCII, since 0 == 0.
    return asciiPrefix(p, n) == n;
}

} // namespace ByteCounts
