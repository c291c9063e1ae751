#pragma once

#include "FuzzChecks.h"

#include <cstddef>
#include <cstdint>

// What every libFuzzer target does with an input: run its check, and abort with the reason
// when a property is broken, so that libFuzzer keeps the input as a crash.
namespace FuzzTarget {

int run(FuzzChecks::Check check, const std::uint8_t *data, std::size_t size);

} // namespace FuzzTarget

#define KTR_FUZZ_TARGET(check)                                                                 \
    extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)           \
    {                                                                                          \
        return FuzzTarget::run(check, data, size);                                             \
    }
