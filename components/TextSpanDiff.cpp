/*
 * Compares two texts and returns the stretches that differ, as pairs of character ranges in the
 * original and the edited text. The constructor measures the common start and end once, and
 * everything after that looks only at the middle between them. That middle is cut into lines, a
 * shortest edit path over the lines yields the equal runs, and the gaps between runs become the
 * changes. When the line diff gives up, the whole middle is reported as one change.
 */
#include "TextSpanDiff.h"

#include <QHashFunctions>

#include <algorithm>

namespace {

// The line diff gives up after this many changed lines (its memory grows with their square)
// or this much work (comparisons and steps), so a paste of a huge text stays quick.
constexpr qsizetype MaxSteps = 1024;
// Tested once per step, after all its diagonals, so the last step may run past it.
constexpr qsizetype MaxWork = qsizetype(1) << 24;

struct Line
{
    // Character positions in the whole text, with the line break counted inside the line.
    qsizetype start, end;
    size_t hash;
};

struct Run // lines that are equal in both texts
{
    // The first two are line indices, not character positions.
    qsizetype original, edited, length;
};

bool isLineStart(QStringView text, qsizetype at)
{
    if (at == 0 || at == text.size())
        return true;
    // The gap inside a CR LF pair is no line start: in "a\r\nb" position 2 is not one, 3 is.
    const QChar before = text[at - 1];
    return before == u'\n' || (before == u'\r' && text[at] != u'\n');
}

std::vector<Line> splitLines(QStringView text, qsizetype from, qsizetype to)
{
    std::vector<Line> lines;
    qsizetype start = from;
    for (qsizetype i = from; i < to; ++i) {
        const QChar c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == to || text[i + 1] != u'\n'))) {
            lines.push_back({start, i + 1, qHash(text.sliced(start, i + 1 - start))});
            start = i + 1;
        }
    }
    // A last line without a break still counts.
    if (start < to)
        lines.push_back({start, to, qHash(text.sliced(start, to - start))});
    return lines;
}

// Where line i begins, or end for the line after the last.
qsizetype lineStart(const std::vector<Line> &lines, qsizetype i, qsizetype end)
{
    return i < qsizetype(lines.size()) ? lines[size_t(i)].start : end;
}

} // namespace

TextSpanDiff::TextSpanDiff(QStringView original, QStringView edited, bool wholeLines)
    : m_original(original)
    , m_edited(edited)
    , m_wholeLines(wholeLines)
{
    const qsizetype n = original.size(), m = edited.size();
    const qsizetype shorter = std::min(n, m);
    qsizetype prefix = 0;
    while (prefix < shorter && original[prefix] == edited[prefix])
        ++prefix;
    qsizetype suffix = 0;
    // The suffix may not reach into the prefix: for "aa" and "aaa" the prefix takes 2, the suffix
    // 0, and one inserted character remains.
    while (suffix < shorter - prefix && original[n - 1 - suffix] == edited[m - 1 - suffix])
        ++suffix;
    if (wholeLines) {
        // Backs up until both texts are at a line start: "ab\nax" and "ab\nay" share 4 characters,
        // but the prefix becomes 3.
        while (prefix > 0 && !(isLineStart(original, prefix) && isLineStart(edited, prefix)))
            --prefix;
        while (suffix > 0 && !(isLineStart(original, n - suffix) && isLineStart(edited, m - suffix)))
            --suffix;
    }
    m_prefix = prefix;
    m_suffix = suffix;
}

std::vector<TextSpanDiff::Change> TextSpanDiff::changes() const
{
    const qsizetype originalEnd = m_original.size() - m_suffix;
    const qsizetype editedEnd = m_edited.size() - m_suffix;
    if (m_prefix == originalEnd && m_prefix == editedEnd)
        return {};
    std::vector<Change> out;
    if (!diffLines(out))
        out.assign(1, Change{m_prefix, originalEnd, m_prefix, editedEnd});
    return out;
}

bool TextSpanDiff::diffLines(std::vector<Change> &out) const
{
    const qsizetype originalEnd = m_original.size() - m_suffix;
    const qsizetype editedEnd = m_edited.size() - m_suffix;
    const std::vector<Line> a = splitLines(m_original, m_prefix, originalEnd);
    const std::vector<Line> b = splitLines(m_edited, m_prefix, editedEnd);
    const qsizetype n = qsizetype(a.size()), m = qsizetype(b.size());
    const auto equal = [&](qsizetype x, qsizetype y) {
        const Line &l = a[size_t(x)], &r = b[size_t(y)];
        // The hash rejects most unequal lines cheaply; the text comparison guards against
        // collisions.
        return l.hash == r.hash
            && m_original.sliced(l.start, l.end - l.start) == m_edited.sliced(r.start, r.end - r.start);
    };

    // Myers' greedy diff: v[k] is the furthest x reached on diagonal k = x - y; trace keeps v of
    // each step (only its diagonals -d..d) to walk the path back.
    const qsizetype steps = std::min(n + m, MaxSteps);
    const qsizetype offset = steps + 1;
    // Diagonals -steps-1 to steps+1 fit, so the neighbours k-1 and k+1 are always inside. The
    // zeros let step 0 start at x = 0.
    std::vector<qsizetype> v(size_t(2 * steps + 3), 0);
    std::vector<std::vector<qsizetype>> trace;
    qsizetype work = 0;
    qsizetype found = -1;
    for (qsizetype d = 0; d <= steps && found < 0; ++d) {
        for (qsizetype k = -d; k <= d; k += 2) {
            // Neighbouring diagonals still hold the previous step's values, since k moves by 2.
            // Coming from k+1 inserts an edited line, from k-1 drops an original one.
            qsizetype x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                ? v[size_t(offset + k + 1)]
                : v[size_t(offset + k - 1)] + 1;
            qsizetype y = x - k;
            while (x < n && y < m && equal(x, y)) {
                ++x;
                ++y;
                ++work;
            }
            v[size_t(offset + k)] = x;
            ++work;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        if (work > MaxWork)
            return false;
        if (found < 0)
            trace.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    // Reached only when the step limit cut the search short, as n + m steps always suffice.
    if (found < 0)
        return false;

    std::vector<Run> runs;
    qsizetype x = n, y = m;
    for (qsizetype d = found; d > 0; --d) {
        const std::vector<qsizetype> &before = trace[size_t(d - 1)];
        const auto at = [&](qsizetype k) { return before[size_t(k + d - 1)]; };
        const qsizetype k = x - y;
        // Must make the same choice as the forward pass, or the walk leaves the recorded path.
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const qsizetype previousK = down ? k + 1 : k - 1;
        const qsizetype previousX = at(previousK);
        const qsizetype snakeX = down ? previousX : previousX + 1;
        if (x > snakeX)
            runs.push_back({snakeX, snakeX - k, x - snakeX});
        x = previousX;
        y = previousX - previousK;
    }
    // Step 0 has only diagonal 0, so the remaining x lines match from the top of both.
    if (x > 0)
        runs.push_back({0, 0, x});
    std::reverse(runs.begin(), runs.end());

    // Turns the gaps between runs into changes. Lines X A Y against A Z give the run {1, 0, 1}:
    // the gap before it removes X, the one after it replaces Y with Z.
    qsizetype i = 0, j = 0;
    const auto block = [&](qsizetype toI, qsizetype toJ) {
        if (toI > i || toJ > j)
            addChange(out, Change{lineStart(a, i, originalEnd), lineStart(a, toI, originalEnd),
                                  lineStart(b, j, editedEnd), lineStart(b, toJ, editedEnd)});
    };
    for (const Run &run : runs) {
        block(run.original, run.edited);
        i = run.original + run.length;
        j = run.edited + run.length;
    }
    block(n, m);
    return true;
}

void TextSpanDiff::addChange(std::vector<Change> &out, Change change) const
{
    // Narrows a block of lines to the characters that differ. The start goes first and the end
    // stops where a side is empty, so no character is trimmed twice.
    if (!m_wholeLines) {
        while (change.originalStart < change.originalEnd && change.editedStart < change.editedEnd
               && m_original[change.originalStart] == m_edited[change.editedStart]) {
            ++change.originalStart;
            ++change.editedStart;
        }
        while (change.originalStart < change.originalEnd && change.editedStart < change.editedEnd
               && m_original[change.originalEnd - 1] == m_edited[change.editedEnd - 1]) {
            --change.originalEnd;
            --change.editedEnd;
        }
    }
    if (change.originalStart < change.originalEnd || change.editedStart < change.editedEnd)
        out.push_back(change);
}
