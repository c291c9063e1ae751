#pragma once

#include <QString>

#include <cstdint>

// What one benchmark search counted.
struct BenchCounts
{
    // Walker entries (files and other entries, the end of the walk not counted).
    std::int64_t entries = -1;
    // Files with at least one occurrence.
    std::int64_t files = 0;
    // Occurrences reported (overlapping ones included).
    std::int64_t hits = 0;
    double seconds = 0;
    // The walker's result; -1 means stopped or failed.
    int result = 0;
    // Window mode only: the longest stretch in which the event loop did not run; < 0 if unknown.
    double maxGapMs = -1;
    // Messages a search window showed (window mode), one per line.
    QString messages;
};
