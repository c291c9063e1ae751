#include "ByteLineTracker.h"

#include "ByteCounts.h"

#include <cstring>

namespace {

// The index of the last byte c in [p, p + n), or -1.
qint64 lastOf(const char *p, qint64 n, char c)
{
#if defined(__GLIBC__)
    const void *at = ::memrchr(p, c, size_t(n));
    return at ? static_cast<const char *>(at) - p : -1;
#else
    for (qint64 k = n - 1; k >= 0; --k)
        if (p[k] == c)
            return k;
    return -1;
#endif
}

// LFs in [p, p + n) that a CR precedes (afterCr: the byte before p was a CR): the LF of a
// CR LF ends no line of its own.
qint64 crLfPairs(const char *p, qint64 n, bool afterCr)
{
    qint64 pairs = (afterCr && p[0] == '\n') ? 1 : 0;
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(n)));
    while (cr) {
        const qint64 k = cr - p;
        if (k + 1 < n && p[k + 1] == '\n')
            ++pairs;
        cr = k + 1 < n ? static_cast<const char *>(std::memchr(cr + 1, '\r', size_t(n - k - 1))) : nullptr;
    }
    return pairs;
}

// The length of the line in [p, p + n): up to its first CR or LF.
qint64 lineLength(const char *p, qint64 n)
{
    const char *lf = static_cast<const char *>(std::memchr(p, '\n', size_t(n)));
    const qint64 stop = lf ? lf - p : n;
    const char *cr = static_cast<const char *>(std::memchr(p, '\r', size_t(stop)));
    return cr ? cr - p : stop;
}

} // namespace

ByteLineTracker::ByteLineTracker(qint64 textStart, bool ascii)
    : m_ascii(ascii)
    , m_counted(textStart)
    , m_lineStart(textStart)
{
}

qint64 ByteLineTracker::unitsIn(const char *p, qint64 n) const
{
    if (n <= 0)
        return 0;
    return m_ascii ? n : qint64(ByteCounts::utf16Units(p, size_t(n)));
}

qint64 ByteLineTracker::units(const ByteCounts::LineCounts &counts, qint64 n) const
{
    return m_ascii ? n : qint64(counts.units);
}

int ByteLineTracker::unitsOfCharAt(const ByteWindow &window, qint64 offset) const
{
    if (m_ascii)
        return 1;
    return static_cast<unsigned char>(*window.at(offset)) >= 0xF0 ? 2 : 1;
}

void ByteLineTracker::advance(const ByteWindow &window, qint64 offset)
{
    if (offset <= m_counted)
        return;
    const qint64 a = m_counted;
    const char *p = window.at(a);
    const qint64 n = offset - a;
    const ByteCounts::LineCounts counts = ByteCounts::lineCounts(p, size_t(n));
    // The last line end: the last LF, unless a CR follows it (searched only after it).
    const qint64 lastLf = counts.lf ? lastOf(p, n, '\n') : -1;
    const qint64 lastCr = counts.cr ? lastOf(p + lastLf + 1, n - lastLf - 1, '\r') : -1;
    const qint64 last = lastCr >= 0 ? lastLf + 1 + lastCr : lastLf;
    if (last >= 0) {
        qint64 start = a + last + 1;
        // A CR that an LF follows ends its line after the LF.
        if (p[last] == '\r' && window.holds(start) && *window.at(start) == '\n')
            ++start;
        // Units up to the line's start: all of them but those after it.
        const qint64 after = (a + n) - start; // may be -1: the LF after the end
        m_lineStartUnits = m_units + units(counts, n) - (after >= 0 ? unitsIn(window.at(start), after) : -1);
        m_lineStart = start;
        m_headStart = -1;
        m_head.clear();
    }
    qint64 ends = qint64(counts.lf + counts.cr);
    if (counts.cr || (m_afterCr && p[0] == '\n'))
        ends -= crLfPairs(p, n, m_afterCr);
    m_lineNo += ends;
    m_units += units(counts, n);
    m_afterCr = p[n - 1] == '\r';
    m_counted = offset;
}

void ByteLineTracker::keepLineHead(const ByteWindow &window, qint64 newStart)
{
    if (m_lineStart >= newStart)
        return;
    if (m_headStart != m_lineStart) {
        m_headStart = m_lineStart;
        m_head.clear();
    }
    const qint64 from = m_lineStart + m_head.size();
    const qint64 to = std::min(newStart, m_lineStart + maxLineBytes());
    if (from < to)
        m_head.append(window.at(from), to - from);
}

QByteArrayView ByteLineTracker::lineBytes(const ByteWindow &window, QByteArray &scratch) const
{
    const qint64 start = m_lineStart;
    const qint64 limit = start + maxLineBytes();
    qint64 from = std::max(start, window.start);
    const bool headKept = start < window.start && m_headStart == start;
    if (headKept)
        from = std::max(window.start, start + m_head.size());
    const qint64 scanEnd = std::min(limit, window.end());
    const qint64 end = from < scanEnd ? from + lineLength(window.at(from), scanEnd - from) : from;
    if (!headKept)
        return end > from ? QByteArrayView(window.at(from), end - from) : QByteArrayView();
    scratch = m_head;
    if (end > from)
        scratch.append(window.at(from), end - from);
    return QByteArrayView(scratch);
}

QByteArrayView ByteLineTracker::stretchBytes(const ByteWindow &window, qint64 offset, qint64 back, bool &later) const
{
    const qint64 low = std::max(window.start, m_lineStart);
    qint64 from = offset;
    while (back > 0 && from > low) {
        --from;
        if (m_ascii) {
            --back;
            continue;
        }
        while (from > low && (static_cast<unsigned char>(*window.at(from)) & 0xC0) == 0x80)
            --from;
        back -= static_cast<unsigned char>(*window.at(from)) >= 0xF0 ? 2 : 1;
    }
    later = back < 0;
    if (later)
        from += 4; // past the pair whose second half the stretch would begin with
    const qint64 n = std::min(window.end(), from + maxLineBytes()) - from;
    return QByteArrayView(window.at(from), n > 0 ? lineLength(window.at(from), n) : 0);
}
