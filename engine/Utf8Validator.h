#pragma once

#include <cstddef>

// Checks that bytes fed in pieces are well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF), the same test the text file applies before it reads bytes as
// UTF-8. A sequence may be split between two pieces.
class Utf8Validator
{
public:
    // false once the bytes so far cannot be UTF-8.
    bool feed(const char *p, size_t n);
    // Valid, and no sequence left unfinished.
    bool isComplete() const { return m_valid && m_pending == 0; }
    bool isValid() const { return m_valid; }
    // No byte at or above 0x80 so far.
    bool isAscii() const { return m_ascii; }

private:
    int m_pending = 0; // continuation bytes still expected
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_valid = true;
    bool m_ascii = true;
};
