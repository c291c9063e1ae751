#include "RegexMatcher.h"

#include "ByteSearcher.h"
#include "RegexLiteral.h"

#define PCRE2_CODE_UNIT_WIDTH 0
#include <pcre2.h>

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// A literal shorter than this is found too often to pay for the line it leads to (measured on
// a source tree: two bytes such as "_t" in [a-z]+_t\b already pay many times over).
constexpr qsizetype ShortestNeedle = 2;

// The literals one of which every match holds, found in bytes by the SIMD searcher.
class ByteNeedles
{
public:
    explicit ByteNeedles(const QList<RegexLiteral::Literal> &literals)
    {
        m_bytes.reserve(size_t(literals.size()));
        for (const RegexLiteral::Literal &literal : literals)
            m_bytes.push_back(literal.caseless ? literal.text.toLower().toUtf8() : literal.text.toUtf8());
        m_searchers.reserve(m_bytes.size());
        for (size_t k = 0; k < m_bytes.size(); ++k)
            m_searchers.emplace_back(m_bytes[k], literals[qsizetype(k)].caseless,
                                     ByteSearcher::chooseFilter(m_bytes[k], literals[qsizetype(k)].caseless));
    }
    ByteNeedles(const ByteNeedles &) = delete;
    ByteNeedles &operator=(const ByteNeedles &) = delete;

    // The start of the first occurrence of any literal in data[from, n), n when none. Each
    // literal after the first looks no further than the best start so far.
    size_t find(const char *data, size_t n, size_t from) const
    {
        size_t best = n;
        for (const ByteSearcher &searcher : m_searchers) {
            const size_t limit = best == n ? n : std::min(n, best + searcher.size());
            const std::ptrdiff_t at = searcher.find(data, limit, from);
            if (at >= 0 && size_t(at) < best)
                best = size_t(at);
        }
        return best;
    }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<ByteSearcher> m_searchers; // view m_bytes
};

// The same for text, letter case counting.
class TextNeedles
{
public:
    explicit TextNeedles(const QList<RegexLiteral::Literal> &literals)
    {
        for (const RegexLiteral::Literal &literal : literals)
            m_texts.push_back(literal.text);
    }

    size_t find(const char16_t *data, size_t n, size_t from) const
    {
        size_t best = n;
        for (const QString &text : m_texts) {
            const size_t limit = best == n ? n : std::min(n, best + size_t(text.size()));
            const qsizetype at = QStringView(data, qsizetype(limit)).indexOf(text, qsizetype(from));
            if (at >= 0 && size_t(at) < best)
                best = size_t(at);
        }
        return best;
    }

private:
    std::vector<QString> m_texts;
};

// PCRE2's 8-bit and 16-bit functions under one name each, so that one search serves the
// byte path and the text path.
struct Pcre8
{
    using Unit = char;
    using Code = pcre2_code_8;
    using MatchData = pcre2_match_data_8;
    using MatchContext = pcre2_match_context_8;
    using JitStack = pcre2_jit_stack_8;
    using Needles = ByteNeedles;
    // Valid UTF-8 is all the byte scan hands over.
    static constexpr uint32_t MatchOptions = PCRE2_NOTEMPTY | PCRE2_NO_UTF_CHECK;

    static int match(const Code *code, const Unit *data, size_t end, size_t start, MatchData *md, MatchContext *mc,
                     uint32_t options = 0)
    {
        return pcre2_match_8(code, reinterpret_cast<PCRE2_SPTR8>(data), end, start, MatchOptions | options, md, mc);
    }
    static MatchData *createMatchData() { return pcre2_match_data_create_8(1, nullptr); }
    static void free(MatchData *md) { pcre2_match_data_free_8(md); }
    static PCRE2_SIZE *ovector(MatchData *md) { return pcre2_get_ovector_pointer_8(md); }
    static MatchContext *copy(const MatchContext *mc) { return pcre2_match_context_copy_8(const_cast<MatchContext *>(mc)); }
    static void free(MatchContext *mc) { pcre2_match_context_free_8(mc); }
    static JitStack *createJitStack(size_t size) { return pcre2_jit_stack_create_8(size, size, nullptr); }
    static void assign(MatchContext *mc, JitStack *stack) { pcre2_jit_stack_assign_8(mc, nullptr, stack); }
    static void setMatchLimit(MatchContext *mc, uint32_t limit) { pcre2_set_match_limit_8(mc, limit); }
    static void free(JitStack *stack) { pcre2_jit_stack_free_8(stack); }
    static void free(Code *code) { pcre2_code_free_8(code); }
};

struct Pcre16
{
    using Unit = char16_t;
    using Code = pcre2_code_16;
    using MatchData = pcre2_match_data_16;
    using MatchContext = pcre2_match_context_16;
    using JitStack = pcre2_jit_stack_16;
    using Needles = TextNeedles;
    // The text may hold lone surrogates: the code is compiled to step over them
    // (PCRE2_MATCH_INVALID_UTF), so no check is skipped here.
    static constexpr uint32_t MatchOptions = PCRE2_NOTEMPTY;

    static int match(const Code *code, const Unit *data, size_t end, size_t start, MatchData *md, MatchContext *mc,
                     uint32_t options = 0)
    {
        return pcre2_match_16(code, reinterpret_cast<PCRE2_SPTR16>(data), end, start, MatchOptions | options, md, mc);
    }
    static MatchData *createMatchData() { return pcre2_match_data_create_16(1, nullptr); }
    static void free(MatchData *md) { pcre2_match_data_free_16(md); }
    static PCRE2_SIZE *ovector(MatchData *md) { return pcre2_get_ovector_pointer_16(md); }
    static MatchContext *copy(const MatchContext *mc) { return pcre2_match_context_copy_16(const_cast<MatchContext *>(mc)); }
    static void free(MatchContext *mc) { pcre2_match_context_free_16(mc); }
    static JitStack *createJitStack(size_t size) { return pcre2_jit_stack_create_16(size, size, nullptr); }
    static void assign(MatchContext *mc, JitStack *stack) { pcre2_jit_stack_assign_16(mc, nullptr, stack); }
    static void setMatchLimit(MatchContext *mc, uint32_t limit) { pcre2_set_match_limit_16(mc, limit); }
    static void free(JitStack *stack) { pcre2_jit_stack_free_16(stack); }
    static void free(Code *code) { pcre2_code_free_16(code); }
};

// The work one match attempt may do before its line is given up. Chosen so that no search of
// ordinary patterns in a large source tree comes near them, while a pattern that backtracks
// without end gives up a long line within about a tenth of a second.
constexpr uint32_t MatchLimit = 10'000'000;
// The interpreter spends some ten times as long on each unit of that limit.
constexpr uint32_t InterpreterMatchLimit = 2'000'000;
constexpr uint32_t DepthLimit = 1'000'000;
constexpr uint32_t HeapLimitKiB = 64 * 1024;
// The machine stack a JIT match starts on is 32 KiB (a group repeated a thousand times on a
// line needs more); such a match is run once more on a stack of this size, made for that
// call, and then by the interpreter, whose frames are on the heap.
constexpr size_t LargeJitStack = 16 * 1024 * 1024;

// A window is searched in pieces of about this many units, each ending at a line end: a
// match that strays over line ends (a class such as [^x]* reaches them) then costs at most
// one piece, and the work limit applies to a piece rather than to a whole window.
constexpr size_t PieceUnits = 16 * 1024;

template <class P>
struct Side
{
    typename P::Code *code = nullptr;
    typename P::MatchContext *context = nullptr;
    // What a match must hold, when that narrows the search.
    std::optional<typename P::Needles> needles;
    // Each line is a subject of its own (a lookahead must not see past its line's end).
    bool linesAlone = false;

    Side() = default;
    Side(const Side &) = delete;
    Side &operator=(const Side &) = delete;
    ~Side()
    {
        if (context)
            P::free(context);
        if (code)
            P::free(code);
    }
};

// How far past a point the search looks for the end of its line. A longer line is cut there
// for PCRE2, which tells by partial matching whether what lies beyond could change the
// result; only then is the subject made longer (twice as long each time). So no match costs
// the rest of a long line, and many matches on one line cost that line once.
constexpr size_t LineEndReach = 4096;

template <class Unit>
bool isLineEnd(Unit c)
{
    return c == Unit('\n') || c == Unit('\r');
}

// The first CR or LF in data[i, limit), or limit. The search for a CR stops at the first LF,
// so the cost is the distance to the line end found.
inline size_t lineEndWithin(const char *data, size_t i, size_t limit)
{
    if (i >= limit)
        return limit;
    const void *lf = std::memchr(data + i, '\n', limit - i);
    const size_t lfAt = lf ? size_t(static_cast<const char *>(lf) - data) : limit;
    const void *cr = std::memchr(data + i, '\r', lfAt - i);
    return cr ? size_t(static_cast<const char *>(cr) - data) : lfAt;
}

inline size_t lineEndWithin(const char16_t *data, size_t i, size_t limit)
{
    while (i < limit && !isLineEnd(data[i]))
        ++i;
    return i;
}

// The start of the character at i (a cut never splits one).
inline size_t characterStart(const char *data, size_t i)
{
    while (i > 0 && (static_cast<unsigned char>(data[i]) & 0xC0) == 0x80)
        --i;
    return i;
}

inline size_t characterStart(const char16_t *data, size_t i)
{
    return i > 0 && QChar::isLowSurrogate(data[i]) && QChar::isHighSurrogate(data[i - 1]) ? i - 1 : i;
}

// n, or where the character that data[0, n) ends inside of begins.
inline size_t completeCharacters(const char *data, size_t n)
{
    if (n == 0)
        return n;
    const size_t start = characterStart(data, n - 1);
    const auto lead = static_cast<unsigned char>(data[start]);
    const size_t length = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    return n - start < length ? start : n;
}

// One search of a window: the subject is data[0, n), matches start at from or later.
template <class P>
class WindowSearch
{
public:
    using Unit = typename P::Unit;

    WindowSearch(const Side<P> &side, const Unit *data, size_t n, bool textEnds)
        : m_side(side)
        , m_data(data)
        , m_n(n)
        , m_cutShort(!textEnds && n > 0 && !isLineEnd(data[n - 1]))
    {
    }
    WindowSearch(const WindowSearch &) = delete;
    WindowSearch &operator=(const WindowSearch &) = delete;
    ~WindowSearch()
    {
        if (m_md)
            P::free(m_md);
    }

    MatchSpan find(size_t from)
    {
        MatchSpan span;
        if (m_side.needles) {
            span = findByNeedles(from);
        } else if (m_side.linesAlone) {
            size_t pos = from;
            span = findLineByLine(from, m_n, pos);
        } else {
            span = findByPieces(from);
        }
        span.abandonedLines = m_abandoned;
        return span;
    }

private:
    enum class Outcome { Found, None, Partial, GaveUp };

    struct Result
    {
        Outcome outcome = Outcome::None;
        size_t start = 0;
        size_t stop = 0;
        // The subject's end, and where no match can start before (None).
        size_t end = 0;
        size_t resume = 0;
    };

    // Each line that holds a literal of the pattern is matched on its own; the lines between
    // cannot hold a match.
    MatchSpan findByNeedles(size_t from)
    {
        size_t pos = from;
        while (pos < m_n) {
            const size_t at = m_side.needles->find(m_data, m_n, pos);
            if (at >= m_n)
                return {};
            const Result r = matchTo(lineStart(at, pos), at);
            if (r.outcome == Outcome::Found)
                return accept(r);
            pos = r.outcome == Outcome::GaveUp ? abandon(at) : r.resume;
        }
        return {};
    }

    // The window as one subject, a piece at a time; where a match strays over a line end, its
    // line alone decides.
    MatchSpan findByPieces(size_t from)
    {
        size_t pos = from;
        while (pos < m_n) {
            const Result r = matchTo(pos, std::min(m_n, pos + PieceUnits));
            switch (r.outcome) {
            case Outcome::None:
            case Outcome::Partial:
                pos = r.resume;
                break;
            case Outcome::GaveUp: {
                // The work bound applies to one line: find the line that reaches it.
                const MatchSpan span = findLineByLine(pos, r.end, pos);
                if (span.found() || m_stop)
                    return span;
                break;
            }
            case Outcome::Found: {
                if (!holdsLineEnd(r.start, r.stop))
                    return accept(r);
                const Result line = matchTo(lineStart(r.start, pos), r.start);
                if (line.outcome == Outcome::Found)
                    return accept(line);
                pos = line.outcome == Outcome::GaveUp ? abandon(r.start) : line.resume;
                break;
            }
            }
        }
        return {};
    }

    // Line by line from pos until end is passed; pos is set to where the search goes on.
    MatchSpan findLineByLine(size_t from, size_t end, size_t &pos)
    {
        pos = from;
        while (pos < end) {
            const Result r = matchTo(pos, pos);
            if (r.outcome == Outcome::Found)
                return accept(r);
            pos = r.outcome == Outcome::GaveUp ? abandon(pos) : r.resume;
        }
        return {};
    }

    // The first match that starts at pos or later in the subject that ends at the first line
    // end at or after x (where pos lies in the same line as x, the match lies in that line).
    Result matchTo(size_t pos, size_t x)
    {
        size_t reach = LineEndReach;
        for (;;) {
            size_t end = 0;
            bool cut = false;
            if (reach >= m_n - x) {
                end = lineEndWithin(m_data, x, m_n);
            } else {
                end = lineEndWithin(m_data, x, x + reach);
                cut = end == x + reach;
                if (cut)
                    end = characterStart(m_data, end);
            }
            Result r = match(end, pos, cut);
            if (r.outcome != Outcome::Partial) {
                r.resume = cut ? end : nextLine(end);
                return r;
            }
            // A match may go on past the cut: look further.
            pos = std::max(pos, r.start);
            x = end;
            reach *= 2;
        }
    }

    // The line that holds i was given up: counted, and the search goes on after it.
    size_t abandon(size_t i)
    {
        ++m_abandoned;
        return nextLine(lineEndWithin(m_data, i, m_n));
    }

    MatchSpan accept(const Result &r)
    {
        // A match that reaches the end of a window cut inside a line might go on in what
        // follows: the next window, which holds it, decides.
        if (m_cutShort && r.stop == m_n) {
            m_stop = true;
            return {};
        }
        return MatchSpan{qsizetype(r.start), qsizetype(r.stop - r.start)};
    }

    Result match(size_t end, size_t pos, bool cut)
    {
        Result r;
        r.end = end;
        if (!m_md) {
            m_md = P::createMatchData();
            if (!m_md) {
                r.outcome = Outcome::GaveUp;
                return r;
            }
        }
        const uint32_t options = cut ? PCRE2_PARTIAL_HARD : 0;
        int rc = P::match(m_side.code, m_data, end, pos, m_md, m_side.context, options);
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT)
            rc = matchOnLargeStack(end, pos, options);
        const PCRE2_SIZE *ov = P::ovector(m_md);
        if (rc == PCRE2_ERROR_NOMATCH) {
            r.outcome = Outcome::None;
        } else if (rc == PCRE2_ERROR_PARTIAL) {
            r.outcome = Outcome::Partial;
            r.start = ov[0];
        } else if (rc < 0) {
            r.outcome = Outcome::GaveUp;
        } else {
            r.outcome = Outcome::Found;
            r.start = ov[0];
            r.stop = ov[1];
        }
        return r;
    }

    int matchOnLargeStack(size_t end, size_t pos, uint32_t options)
    {
        typename P::MatchContext *context = P::copy(m_side.context);
        if (!context)
            return PCRE2_ERROR_NOMEMORY;
        int rc = PCRE2_ERROR_JIT_STACKLIMIT;
        if (typename P::JitStack *stack = P::createJitStack(LargeJitStack)) {
            P::assign(context, stack);
            rc = P::match(m_side.code, m_data, end, pos, m_md, context, options);
            P::assign(context, nullptr);
            P::free(stack);
        }
        if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
            P::setMatchLimit(context, InterpreterMatchLimit);
            rc = P::match(m_side.code, m_data, end, pos, m_md, context, options | PCRE2_NO_JIT);
        }
        P::free(context);
        return rc;
    }

    bool holdsLineEnd(size_t start, size_t stop) const
    {
        return std::any_of(m_data + start, m_data + stop, [](Unit c) { return isLineEnd(c); });
    }

    // The start of the line holding i, or floor when that is later.
    size_t lineStart(size_t i, size_t floor) const
    {
        while (i > floor && !isLineEnd(m_data[i - 1]))
            --i;
        return i;
    }

    // Where the line after the line end at i begins (CR LF is one line end).
    size_t nextLine(size_t i) const
    {
        if (i >= m_n)
            return m_n;
        if (m_data[i] == Unit('\r') && i + 1 < m_n && m_data[i + 1] == Unit('\n'))
            return i + 2;
        return i + 1;
    }

    const Side<P> &m_side;
    const Unit *const m_data;
    const size_t m_n;
    const bool m_cutShort;
    qint32 m_abandoned = 0; // lines given up by this search
    typename P::MatchData *m_md = nullptr;
    bool m_stop = false;
};

QString errorMessage(int code)
{
    PCRE2_UCHAR16 buffer[256];
    const int length = pcre2_get_error_message_16(code, buffer, sizeof buffer / sizeof buffer[0]);
    if (length < 0)
        return QStringLiteral("Invalid regular expression (error %1)").arg(code);
    return QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), length);
}

template <class MatchContext>
void setLimits(MatchContext *context, bool jit);

template <>
void setLimits(pcre2_match_context_8 *context, bool jit)
{
    pcre2_set_match_limit_8(context, jit ? MatchLimit : InterpreterMatchLimit);
    pcre2_set_depth_limit_8(context, DepthLimit);
    pcre2_set_heap_limit_8(context, HeapLimitKiB);
}

template <>
void setLimits(pcre2_match_context_16 *context, bool jit)
{
    pcre2_set_match_limit_16(context, jit ? MatchLimit : InterpreterMatchLimit);
    pcre2_set_depth_limit_16(context, DepthLimit);
    pcre2_set_heap_limit_16(context, HeapLimitKiB);
}

constexpr uint32_t compileOptions(bool caseless)
{
    return PCRE2_UTF | PCRE2_UCP | PCRE2_MULTILINE | (caseless ? PCRE2_CASELESS : 0u);
}

} // namespace

struct RegexMatcher::Compiled
{
    Side<Pcre8> bytes;
    Side<Pcre16> text;
};

RegexMatcher::RegexMatcher(std::unique_ptr<Compiled> compiled)
    : m_compiled(std::move(compiled))
{
}

RegexMatcher::~RegexMatcher() = default;

std::shared_ptr<const RegexMatcher> RegexMatcher::compile(const QString &pattern, bool caseless, KeywordProblem *problem)
{
    auto compiled = std::make_unique<Compiled>();
    int error = 0;
    PCRE2_SIZE offset = 0;

    // The 16-bit form first: its error offset is a UTF-16 index in the pattern.
    pcre2_compile_context_16 *context16 = pcre2_compile_context_create_16(nullptr);
    pcre2_set_newline_16(context16, PCRE2_NEWLINE_ANYCRLF);
    compiled->text.code = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), size_t(pattern.size()),
                                           compileOptions(caseless) | PCRE2_MATCH_INVALID_UTF, &error, &offset, context16);
    pcre2_compile_context_free_16(context16);
    if (!compiled->text.code) {
        if (problem)
            *problem = KeywordProblem{errorMessage(error), qsizetype(offset)};
        return nullptr;
    }

    const qsizetype lineEndAt = RegexLiteral::lineEndNamed(pattern);
    if (lineEndAt >= 0) {
        if (problem)
            *problem = KeywordProblem{QStringLiteral("A match cannot span lines: the pattern names a line end"), lineEndAt};
        return nullptr;
    }

    const QByteArray utf8 = pattern.toUtf8();
    pcre2_compile_context_8 *context8 = pcre2_compile_context_create_8(nullptr);
    pcre2_set_newline_8(context8, PCRE2_NEWLINE_ANYCRLF);
    compiled->bytes.code = pcre2_compile_8(reinterpret_cast<PCRE2_SPTR8>(utf8.constData()), size_t(utf8.size()),
                                           compileOptions(caseless), &error, &offset, context8);
    pcre2_compile_context_free_8(context8);
    if (!compiled->bytes.code) {
        if (problem)
            *problem = KeywordProblem{errorMessage(error), QString::fromUtf8(utf8.left(qsizetype(offset))).size()};
        return nullptr;
    }

    // The interpreter serves where JIT is not available.
    const bool jit16 = pcre2_jit_compile_16(compiled->text.code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0;
    const bool jit8 = pcre2_jit_compile_8(compiled->bytes.code, PCRE2_JIT_COMPLETE | PCRE2_JIT_PARTIAL_HARD) == 0;
    compiled->text.context = pcre2_match_context_create_16(nullptr);
    compiled->bytes.context = pcre2_match_context_create_8(nullptr);
    if (!compiled->text.context || !compiled->bytes.context) {
        if (problem)
            *problem = KeywordProblem{QStringLiteral("Out of memory"), 0};
        return nullptr;
    }
    setLimits(compiled->text.context, jit16);
    setLimits(compiled->bytes.context, jit8);

    compiled->bytes.linesAlone = compiled->text.linesAlone = RegexLiteral::looksPastItsEnd(pattern);
    const QList<RegexLiteral::Literal> literals = RegexLiteral::requiredLiterals(pattern, caseless);
    const bool longEnough = !literals.isEmpty() && std::all_of(literals.begin(), literals.end(), [](const RegexLiteral::Literal &l) {
        return l.text.toUtf8().size() >= ShortestNeedle;
    });
    if (longEnough) {
        compiled->bytes.needles.emplace(literals);
        // Text is searched for exact literals only: Qt's caseless search is slower than PCRE2
        // looking for the pattern itself (measured).
        if (std::none_of(literals.begin(), literals.end(), [](const RegexLiteral::Literal &l) { return l.caseless; }))
            compiled->text.needles.emplace(literals);
    }
    return std::shared_ptr<const RegexMatcher>(new RegexMatcher(std::move(compiled)));
}

MatchSpan RegexMatcher::findInBytes(const char *data, size_t n, size_t from, bool textEnds) const
{
    // A window cut inside a long line may end inside a character: PCRE2, told the bytes are
    // valid, must not see its first bytes (the next window holds it whole).
    if (!textEnds)
        n = completeCharacters(data, n);
    WindowSearch<Pcre8> search(m_compiled->bytes, data, n, textEnds);
    return search.find(from);
}

MatchSpan RegexMatcher::findInText(QStringView text, qsizetype from, bool textEnds) const
{
    WindowSearch<Pcre16> search(m_compiled->text, text.utf16(), size_t(text.size()), textEnds);
    return search.find(size_t(std::max<qsizetype>(from, 0)));
}
