#pragma once

// The x86-64 instruction sets a function may be built for and chosen by at run time: GCC and
// clang build such a function for its set (KTR_TARGET) and ask the CPU through their builtin;
// MSVC takes any intrinsic in any function and asks through CPUID.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define KTR_X86_SIMD 1
#define KTR_TARGET(isa) __attribute__((target(isa)))
#define KTR_ALWAYS_INLINE inline __attribute__((always_inline))
#elif defined(_MSC_VER) && defined(_M_X64)
#include <intrin.h>
#define KTR_X86_SIMD 1
#define KTR_TARGET(isa)
#define KTR_ALWAYS_INLINE __forceinline
#else
#define KTR_TARGET(isa)
#define KTR_ALWAYS_INLINE inline
#endif

// SSE2, which every x86-64 processor has: GCC and clang say so by __SSE2__, MSVC by the target.
#if defined(__SSE2__) || (defined(_MSC_VER) && defined(_M_X64))
#define KTR_SSE2 1
#include <emmintrin.h>
#endif

#ifdef KTR_X86_SIMD
#include <immintrin.h>

namespace CpuFeatures {

#if defined(_MSC_VER) && !defined(__clang__)
namespace Detail {
inline bool cpuidBit(int leaf, int reg, int bit)
{
    int regs[4];
    __cpuidex(regs, leaf, 0);
    return (regs[reg] >> bit) & 1;
}
} // namespace Detail
#endif

// Each asks once; the answer is kept.
inline bool hasPopcnt()
{
#if defined(_MSC_VER) && !defined(__clang__)
    static const bool yes = Detail::cpuidBit(1, 2, 23);
#else
    static const bool yes = __builtin_cpu_supports("popcnt");
#endif
    return yes;
}

inline bool hasAvx2()
{
#if defined(_MSC_VER) && !defined(__clang__)
    // AVX2 in the CPU, and the system saving the wide registers (OSXSAVE, XCR0 bits 1 and 2).
    static const bool yes = Detail::cpuidBit(1, 2, 27) && (_xgetbv(0) & 6) == 6 && Detail::cpuidBit(7, 1, 5);
#else
    static const bool yes = __builtin_cpu_supports("avx2");
#endif
    return yes;
}

} // namespace CpuFeatures
#endif
