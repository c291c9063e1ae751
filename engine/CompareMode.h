#pragma once

// How the keyword is compared with the text.
enum class CompareMode {
    Exact,      // code unit by code unit
    IgnoreCase, // letter case does not count (simple case folding)
};

// The engine's numeric setting: 1 ignores letter case, every other value compares exactly.
constexpr CompareMode compareModeOf(int compare)
{
    return compare == 1 ? CompareMode::IgnoreCase : CompareMode::Exact;
}
