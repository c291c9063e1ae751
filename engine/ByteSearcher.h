#pragma once

#include <QByteArrayView>

#include <cstddef>

// Finds a byte string in raw bytes: exactly, or with ASCII letters of either case (the
// needle then is lower-case ASCII). A filter on two of the needle's bytes, the two that are
// rarest in text and code, tests sixteen or thirty-two starts at a time; each candidate it
// lets through is then compared whole.
class ByteSearcher
{
public:
    // Where the filter looks: two offsets in the needle. Chosen once for a search.
    struct Filter
    {
        size_t at1 = 0;
        size_t at2 = 0;
    };
    static Filter chooseFilter(QByteArrayView needle, bool asciiCaseless);

    // The needle's bytes must outlive the searcher.
    ByteSearcher(QByteArrayView needle, bool asciiCaseless, Filter filter);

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

    QByteArrayView m_needle;
    bool m_caseless = false;
    // The filter's two bytes: their offsets in the needle and each in its two cases (equal
    // when caseless is off or the byte is no letter).
    size_t m_at1 = 0;
    size_t m_at2 = 0;
    char m_byte1[2] = {};
    char m_byte2[2] = {};
};
