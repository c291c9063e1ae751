#pragma once

#include <QtGlobal>

#include <cstddef>

// Checks that bytes fed in pieces are well-formed UTF-8 by TextCodec::utf8Lead, the rule the
// text file applies before it reads bytes as UTF-8. A sequence may be split between two
// pieces. In the same pass it notes what else decides how the text file reads the bytes: the
// first byte above 0x7F or ESC, and whether an ISO-2022 shift (ESC '$' or ESC '(') occurs
// while the bytes are valid.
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
    // The index among the bytes fed of the first byte above 0x7F or ESC; -1 while none.
    qint64 telling() const { return m_telling; }
    bool hasIsoShift() const { return m_isoShift; }

private:
    int m_pending = 0; // continuation bytes still expected
    unsigned char m_low = 0x80;
    unsigned char m_high = 0xBF;
    bool m_valid = true;
    bool m_ascii = true;
    qint64 m_fed = 0;
    qint64 m_telling = -1;
    bool m_afterEsc = false; // the last byte fed was ESC
    bool m_isoShift = false;
};
