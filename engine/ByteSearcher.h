#pragma once

#include <QByteArray>

#include <cstddef>

// Finds a byte string in raw bytes: exactly, or with ASCII letters of either case (the
// needle then is lower-case ASCII). A first-and-last-byte filter over sixteen positions at
// a time picks the candidates; each is then compared whole.
class ByteSearcher
{
public:
    ByteSearcher(const QByteArray &needle, bool asciiCaseless);

    // The offset of the first occurrence that starts at from or later and lies wholly in
    // [0, n); -1 when there is none.
    std::ptrdiff_t find(const char *data, size_t n, size_t from) const;
    size_t size() const { return size_t(m_needle.size()); }

private:
    bool matchesAt(const char *at) const;
    template <bool Caseless>
    std::ptrdiff_t findSse2(const char *data, size_t &i, size_t lastStart) const;
    template <bool Caseless>
    std::ptrdiff_t findAvx2(const char *data, size_t &i, size_t lastStart) const;

    QByteArray m_needle;
    bool m_caseless = false;
    // The two cases of the needle's first and last byte (equal when caseless is off or the
    // byte is no letter).
    char m_first[2] = {};
    char m_last[2] = {};
};
