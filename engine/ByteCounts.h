#pragma once

#include <cstddef>
#include <cstdint>

// Counting over raw bytes, sixteen at a time where the machine allows it.
namespace ByteCounts {

// How many bytes of [p, p + n) equal c.
size_t count(const char *p, size_t n, char c);
// How many UTF-16 code units the UTF-8 bytes [p, p + n) decode to: one per lead or ASCII
// byte, two for a four-byte sequence. Exact for valid UTF-8 that starts and ends on
// character boundaries.
size_t utf16Units(const char *p, size_t n);
// The line-end bytes and UTF-16 units of [p, p + n) in one pass: what following lines through
// a text needs between two occurrences.
struct LineCounts
{
    size_t lf = 0;
    size_t cr = 0;
    size_t units = 0; // as utf16Units
};
LineCounts lineCounts(const char *p, size_t n);
// How many bytes at the start are below 0x80.
size_t asciiPrefix(const char *p, size_t n);
// How many bytes at the start are below 0x80 and not ESC (0x1B).
size_t plainAsciiPrefix(const char *p, size_t n);
// Whether every byte is below 0x80.
bool isAscii(const char *p, size_t n);

} // namespace ByteCounts
