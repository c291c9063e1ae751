/*
 * Runs patterns through RegexMatcher on UTF-16 text and on UTF-8 bytes and expects the same
 * matches from both. Two helpers walk a text by searching again from nextSearchFrom() until
 * nothing is found, and describe() turns the resulting list into one string to compare. Byte
 * offsets are converted to UTF-16 units first, so one expected string serves both paths. Further
 * checks cover windows cut inside a line, lines given up at the work limit, use by several
 * threads, refused patterns and the literals drawn from a pattern.
 */
#include "RegexLiteral.h"
#include "RegexMatcher.h"

#include <QTest>

#include <thread>
#include <vector>

namespace {

// Every match, as "start:text" separated by spaces, starts in UTF-16 units of the text.
QString describe(const QString &text, const QList<MatchSpan> &spans)
{
    QStringList parts;
    for (const MatchSpan &span : spans)
        parts << QStringLiteral("%1:%2").arg(span.start).arg(text.mid(span.start, span.length));
    return parts.join(QLatin1Char(' '));
}

// Every match in text; *abandoned (when given) adds up the lines the calls gave up.
QList<MatchSpan> textMatches(const RegexMatcher &matcher, const QString &text, qsizetype from = 0, bool textEnds = true,
                             qint64 *abandoned = nullptr)
{
    QList<MatchSpan> spans;
    // The loop has no condition because the last span, which finds nothing, may still report lines
    // given up and has to be counted before the loop is left.
    for (MatchSpan span = matcher.findInText(text, from, textEnds);;
         span = matcher.findInText(text, matcher.nextSearchFrom(span), textEnds)) {
        if (abandoned)
            *abandoned += span.abandonedLines;
        if (!span.found())
            break;
        spans << span;
        // A matcher that stopped advancing would loop here without end; the cap turns that into a
        // failed comparison.
        if (spans.size() > 100000)
            break;
    }
    return spans;
}

// The byte path's matches, converted to UTF-16 units of the text so that both paths compare.
QList<MatchSpan> byteMatches(const RegexMatcher &matcher, const QString &text, qsizetype fromUnit = 0, bool textEnds = true,
                             qint64 *abandoned = nullptr)
{
    const QByteArray bytes = text.toUtf8();
    // Decodes the bytes before an offset and counts the units. In "É é e" the second letter starts
    // at byte 3, which is unit 2. The offset must lie between two characters, or the decoded
    // prefix would hold a replacement character.
    const auto units = [&](qsizetype byteAt) { return QString::fromUtf8(bytes.left(byteAt)).size(); };
    const size_t from = size_t(text.left(fromUnit).toUtf8().size());
    QList<MatchSpan> spans;
    // The walk continues from the matcher's own byte span; the converted one would point to the
    // wrong byte after the first non-ASCII character.
    for (MatchSpan span = matcher.findInBytes(bytes.constData(), size_t(bytes.size()), from, textEnds);;
         span = matcher.findInBytes(bytes.constData(), size_t(bytes.size()), size_t(matcher.nextSearchFrom(span)), textEnds)) {
        if (abandoned)
            *abandoned += span.abandonedLines;
        if (!span.found())
            break;
        const qsizetype start = units(span.start);
        // The length comes from converting both ends, since a length in bytes says nothing about
        // units: é is 2 bytes but 1 unit.
        spans << MatchSpan{start, units(span.start + span.length) - start};
        if (spans.size() > 100000)
            break;
    }
    return spans;
}

// Prints why a pattern failed and returns null. The caller has to check the result with QVERIFY,
// which can end a test only from within the test function.
std::shared_ptr<const RegexMatcher> compiled(const QString &pattern, bool caseless)
{
    KeywordProblem problem;
    auto matcher = RegexMatcher::compile(pattern, caseless, &problem);
    if (!matcher)
        qWarning() << "compile failed:" << pattern << problem.message << problem.position;
    return matcher;
}

} // namespace

class tst_RegexMatcher : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void windows_data();
    void windows();
    void windowEndsInsideCharacter_data();
    void windowEndsInsideCharacter();
    void runawayPatternGivesUpItsLine_data();
    void runawayPatternGivesUpItsLine();
    void longLines_data();
    void longLines();
    void longLineNeedsLargerStack();
    void sharedByThreads_data();
    void sharedByThreads();
    void invalidPattern_data();
    void invalidPattern();
    void lineEndRefused_data();
    void lineEndRefused();
    void requiredLiterals_data();
    void requiredLiterals();
};

void tst_RegexMatcher::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseless");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const QString &pattern, bool caseless, const QString &text, const QString &expected) {
        QTest::newRow(name) << pattern << caseless << text << expected;
    };
    // Matching order and overlap.
    row("empty match is none", "a*", false, "baaa", "1:aaa");
    row("only empty matches", "x*", false, "abc", "");
    // The first alternative that fits wins, not the longest, so abc gives ab.
    row("leftmost first", "ab|abc", false, "abc abc", "0:ab 4:ab");
    // A search resumes after the previous match: the starts are 0 and 2, and the single a left at
    // 4 is not enough.
    row("no overlap", "aa", false, "aaaaa", "0:aa 2:aa");
    row("top-level alternation", "foo|bar", false, "bar foo", "0:bar 4:foo");
    // Lines: a match never holds a line end; ^ and $ are a line's ends (CR LF, LF, lone CR).
    row("class strays over LF", "a[^x]*b", false, "a1\nb2 ab", "6:ab");
    // \s* could take the CR LF as well, but the match is held to its line and gives just the a at
    // 0.
    row("space strays over CR LF", "a\\s*", false, "a\r\nb a", "0:a 5:a");
    row("caret after each line end", "^b", false, "a\rb\r\nb\nb", "2:b 5:b 7:b");
    row("caret not inside a line", "^b", false, "ab", "");
    row("dollar before each line end", "a$", false, "a\ra\r\na\na", "0:a 2:a 5:a 7:a");
    row("dot stops at lone CR", "a.+", false, "ab\rac", "0:ab 3:ac");
    row("match of a whole line", "^.*$", false, "one\r\n\ntwo", "0:one 6:two");
    // Taken over the LF, the x at 0 would reach the y at 3. That match is refused, and the search
    // must go on to the xy at 5 instead of stopping.
    row("line start then later match", "x+\\s*y", false, "x\n y xy", "5:xy");
    // Letter case and Unicode.
    row("caseless accented", "é", true, "É é e", "0:É 2:é");
    row("exact accented", "é", false, "É é", "2:é");
    row("caseless Kelvin sign", "k", true, "K\u212Ak", "0:K 1:\u212A 2:k");
    row("caseless long s", "s", true, "\u017FS", "0:\u017F 1:S");
    row("inline caseless", "(?i)mutex", false, "MUTEX Mutex", "0:MUTEX 6:Mutex");
    row("word chars non-ASCII", "\\w+", false, "héllo wörld", "0:héllo 6:wörld");
    row("word boundary non-ASCII", "\\bö", false, "aö ö", "3:ö");
    row("digit is Unicode", "\\d+", false, "x\u0663\u0664 1", "1:\u0663\u0664 4:1");
    row("astral code point", "\U0001F600+", false, "a\U0001F600\U0001F600b", "1:\U0001F600\U0001F600");
    // Literals inside patterns, as a prefilter may look for them.
    row("literal after a word", "\\w+_lock\\(", false, "a spin_lock( b mutex_lock(", "2:spin_lock( 15:mutex_lock(");
    // mutex_x( contains the literal mutex_ but not the whole pattern, so a literal found is merely
    // a candidate.
    row("literal then group", "mutex_(lock|unlock)\\(", false, "mutex_lock( mutex_unlock( mutex_x(",
        "0:mutex_lock( 12:mutex_unlock(");
    row("anchored literal", "^static inline", false, "static inline a\n static inline\nstatic inline",
        "0:static inline 31:static inline");
    row("class count then literal", "[A-Z]{4,}_[0-9]+", false, "FOO_1 ABCD_12 x", "6:ABCD_12");
    row("caseless literal", "spin_lock", true, "SPIN_LOCK spin_lock", "0:SPIN_LOCK 10:spin_lock");
    // The first letter may be U+212A, which is three bytes in UTF-8. A prefilter looking for
    // kernel would miss it; one looking for ernel finds both words.
    row("caseless literal Kelvin", "kernel", true, "\u212Aernel KERNEL", "0:\u212Aernel 7:KERNEL");
    row("caseless alternation", "(?i)spin_lock|mutex_lock", false, "Mutex_Lock SPIN_LOCK", "0:Mutex_Lock 11:SPIN_LOCK");
    row("quoted literal", "\\Qa.b\\E", false, "axb a.b", "4:a.b");
    row("optional letter", "colou?r", false, "color colour colouur", "0:color 6:colour");
    row("optional inner", "ab?cd", false, "acd abcd", "0:acd 4:abcd");
    row("counted optional", "a{0,2}bcd", false, "bcd aabcd", "0:bcd 4:aabcd");
    row("starred group", "x(abc)*yz", false, "xyz xabcabcyz", "0:xyz 4:xabcabcyz");
    row("escaped dot", "a\\.b", false, "axb a.b", "4:a.b");
    row("class holds the letters", "ab[cd]ef", false, "abcef abdef abef", "0:abcef 6:abdef");
    row("inline caseless in group", "ab(?i)cd", false, "abCD ABcd", "0:abCD");
    row("literal on several lines", "lock_\\w+", false, "a lock_a\nb lock_b c lock_c", "2:lock_a 11:lock_b 20:lock_c");
    // \x41 is the letter A. Reading its digits as literal text would look for 41bc, losing the
    // first line.
    row("hex escape is no literal", "\\x41bc", false, "Abc\n41bc", "0:Abc");
    row("octal escape is no literal", "\\101bc", false, "Abc\n101bc", "0:Abc");
    row("caseless literal ends in Kelvin", "spin_lock", true, "x\nSPIN_LOC\u212A", "2:SPIN_LOC\u212A");
    row("caseless literal starts with long s", "spin_lock", true, "\u017Fpin_lock", "0:\u017Fpin_lock");
    row("caseless literal non-ASCII", "étude", true, "ÉTUDE \u00C9tude", "0:ÉTUDE 6:Étude");
    row("alternation each literal", "foo_bar|baz_qux", false, "baz_qux x\nfoo_bar baz_qux", "0:baz_qux 10:foo_bar 18:baz_qux");
    // uint_tx holds _t too, but \b fails before the x, so after size_t and x_t the next match is
    // a_t at 19.
    row("two-byte literal", "[a-z]+_t\\b", false, "size_t x_t\nuint_tx a_t", "0:size_t 7:x_t 19:a_t");
    // The first parenthesis is followed by a CR, which ends its line. The lookahead has no
    // character left to test there and fails, so the match is at 2.
    row("lookahead sees only its line", "\\((?=[^a])", false, "(\r(b", "2:(");
    // If \s* could cross the LF, the b on the next line would rule out the a at 0.
    row("negative lookahead sees only its line", "a(?!\\s*b)", false, "a\nb a", "0:a 4:a");
    row("subject end is the line end", "a\\z", false, "a\r\nba", "0:a 4:a");
    // The empty quote adds nothing, so the question mark applies to the b and acd matches.
    row("empty quote then optional", "ab\\Q\\E?cd", false, "acd\nabcd", "0:acd 4:abcd");
    row("literal inside lookahead only", "(?=abc)a", false, "abd abc", "4:a");
}

void tst_RegexMatcher::matches()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseless);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const auto matcher = compiled(pattern, caseless);
    QVERIFY(matcher);
    qint64 abandoned = 0;
    QCOMPARE(describe(text, textMatches(*matcher, text, 0, true, &abandoned)), expected);
    QCOMPARE(describe(text, byteMatches(*matcher, text, 0, true, &abandoned)), expected);
    // Both paths added to the same counter, so one zero covers the two.
    QCOMPARE(abandoned, 0);
}

void tst_RegexMatcher::windows_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("window");
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("textEnds");
    QTest::addColumn<QString>("expected");

    // A window that ends inside a line (textEnds false, no line end last): a match that
    // reaches its end is not given, the next window decides.
    QTest::newRow("match reaches cut end") << "a+" << "b aaa" << 0 << false << "";
    // The run at 5 touches the end of the window and might continue in the next one, so just the
    // aa at 0 is reported.
    QTest::newRow("earlier match given") << "a+" << "aa b aaa" << 0 << false << "0:aa";
    QTest::newRow("window ends at LF") << "a+" << "b aaa\n" << 0 << false << "2:aaa";
    // A CR in last place already ends the line, whether or not an LF follows in the next window.
    QTest::newRow("window ends at CR") << "a+" << "b aaa\r" << 0 << false << "2:aaa";
    // The cut is not a line's end, so $ must not hold there.
    QTest::newRow("dollar at cut end") << "b$" << "ab" << 0 << false << "";
    QTest::newRow("match before cut end") << "ab" << "ab c" << 0 << false << "0:ab";
    QTest::newRow("literal match reaches cut end") << "lock_\\w+" << "lock_a lock_bb" << 0 << false << "0:lock_a";
    // What lies before from is context: no match starts there, but assertions look at it.
    QTest::newRow("word boundary looks back") << "\\bcd" << "abcd cd" << 2 << true << "5:cd";
    QTest::newRow("look-behind looks back") << "(?<=b)c" << "abc c" << 2 << true << "2:c";
    QTest::newRow("caret is not from") << "^c" << "abc\nc" << 2 << true << "4:c";
    QTest::newRow("no match starts before from") << "abc" << "abcabc" << 1 << true << "3:abc";
    // The bz at 1 lies before from. The b at 4 could reach a z only across the LF, so the first
    // valid match is at 9.
    QTest::newRow("stray match, line from from") << "b[^y]*z" << "abz bq\nz bz" << 3 << true << "9:bz";
}

void tst_RegexMatcher::windows()
{
    QFETCH(QString, pattern);
    QFETCH(QString, window);
    QFETCH(int, from);
    QFETCH(bool, textEnds);
    QFETCH(QString, expected);

    const auto matcher = compiled(pattern, false);
    QVERIFY(matcher);
    QCOMPARE(describe(window, textMatches(*matcher, window, from, textEnds)), expected);
    QCOMPARE(describe(window, byteMatches(*matcher, window, from, textEnds)), expected);
}

void tst_RegexMatcher::windowEndsInsideCharacter_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("cutBytes");
    QTest::addColumn<QString>("expected");

    // Cutting one byte leaves the lead byte of é at the end. It is no character, so \S+ finds xy
    // and nothing after the space.
    QTest::newRow("two-byte character") << "\\S+" << "xy é" << 1 << "0:2";
    QTest::newRow("three-byte character") << "[^ ]+" << "xy €" << 2 << "0:2";
    // Three of the four bytes remain. The a ends where the last whole character ends, which counts
    // as reaching the cut, so even this match is held back for the next window.
    QTest::newRow("four-byte character") << "." << "a😀" << 1 << "";
    QTest::newRow("literal before the cut") << "key\\S*" << "key 😀" << 3 << "0:3";
}

// A window cut inside a long line may end inside a character: no match reaches into it.
void tst_RegexMatcher::windowEndsInsideCharacter()
{
    QFETCH(QString, pattern);
    QFETCH(QString, line);
    QFETCH(int, cutBytes);
    QFETCH(QString, expected);

    const auto matcher = compiled(pattern, false);
    QVERIFY(matcher);
    // byteMatches() cannot be used here: it encodes whole text itself and so does not produce a
    // broken character.
    const QByteArray window = line.toUtf8().chopped(cutBytes);
    QStringList found;
    for (MatchSpan span = matcher->findInBytes(window.constData(), size_t(window.size()), 0, false); span.found();
         span = matcher->findInBytes(window.constData(), size_t(window.size()), size_t(matcher->nextSearchFrom(span)), false)) {
        QVERIFY(span.start + span.length <= window.size());
        found << QStringLiteral("%1:%2").arg(span.start).arg(span.length);
    }
    QCOMPARE(found.join(QLatin1Char(' ')), expected);
}

void tst_RegexMatcher::runawayPatternGivesUpItsLine_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("runaway");
    QTest::addColumn<QString>("matching");

    // The closing b makes $ fail, and the nested repeats then offer an enormous number of ways to
    // split the run of a, enough to reach the limit.
    QTest::newRow("nested plus at end") << "(a+)+$" << QString(100000, QLatin1Char('a')) + QLatin1Char('b') << "aaa";
    QTest::newRow("two plus then y") << "(x+x+)+y" << QString(100000, QLatin1Char('x')) + QStringLiteral(" y") << "xxy";
    // The line contains yzw, so a search for that literal cannot skip it, yet the space before it
    // still defeats the pattern.
    QTest::newRow("runaway on a literal's line") << "(x+x+)+yzw" << QString(100000, QLatin1Char('x')) + QStringLiteral(" yzw")
                                                 << "xxyzw";
}

// A line where the work limit is reached is given up and counted; the lines around it are
// searched as always.
void tst_RegexMatcher::runawayPatternGivesUpItsLine()
{
    QFETCH(QString, pattern);
    QFETCH(QString, runaway);
    QFETCH(QString, matching);

    const QString text = matching + QLatin1Char('\n') + runaway + QLatin1Char('\n') + matching;
    // arg() fills both places marked %1. The 2 stands for the two LFs: with aaa and a runaway of
    // 100001 characters, the last match starts at 3 + 100001 + 2 = 100006.
    const QString expected = QStringLiteral("0:%1 %2:%1").arg(matching).arg(matching.size() + runaway.size() + 2);
    const auto matcher = compiled(pattern, false);
    QVERIFY(matcher);
    qint64 abandoned = 0;
    QCOMPARE(describe(text, textMatches(*matcher, text, 0, true, &abandoned)), expected);
    QCOMPARE(abandoned, 1);
    // textMatches() has added to the counter, so it is cleared to show that the byte path also
    // counts the line exactly once.
    abandoned = 0;
    QCOMPARE(describe(text, byteMatches(*matcher, text, 0, true, &abandoned)), expected);
    QCOMPARE(abandoned, 1);
}

void tst_RegexMatcher::longLines_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString xs(50000, QLatin1Char('x'));
    // The run of x is followed by a space, so $ fails on the first line. Taking a cut within the
    // run for the line's end would report a false match at 0. The true start is 5 + 50000 + 2 + 1
    // = 50008.
    QTest::newRow("dollar far from the literal") << "start\\w*$" << QStringLiteral("start") + xs + QStringLiteral(" y\nstartx")
                                                 << QStringLiteral("%1:startx").arg(xs.size() + 8);
    QTest::newRow("whole long line") << "start.*end$" << QStringLiteral("start") + xs + QStringLiteral("end")
                                     << QStringLiteral("0:start") + xs + QStringLiteral("end");
    QTest::newRow("dollar at no literal") << "^x+$" << xs + QStringLiteral(" y\nxx") << QStringLiteral("%1:xx").arg(xs.size() + 3);
    // The b that forbids the first a comes 50000 characters later; a subject cut before it would
    // let that a match.
    QTest::newRow("lookahead to the line end") << "a(?!.*b)" << QStringLiteral("a") + xs + QStringLiteral("b\na")
                                               << QStringLiteral("%1:a").arg(xs.size() + 3);
    // The long run is followed by y, so no word boundary ends it. The match is the lone x after
    // the space.
    QTest::newRow("word boundary far out") << "\\bx+\\b" << xs + QStringLiteral("y x") << QStringLiteral("%1:x").arg(xs.size() + 2);
    // Many matches on one line: "k0 = k1 = ..." and its expected matches.
    const auto manyOnOneLine = [](const QString &name) {
        QString line;
        QStringList expected;
        for (int i = 0; i < 5000; ++i) {
            // The line's size before the append is the start of the next item: k0 at 0, k1 at 5.
            // Using i % 10 keeps each item the same width.
            expected << QStringLiteral("%1:%2%3").arg(line.size()).arg(name).arg(i % 10);
            line += QStringLiteral("%1%2 = ").arg(name).arg(i % 10);
        }
        return std::make_pair(line, expected.join(QLatin1Char(' ')));
    };
    const auto [plain, plainExpected] = manyOnOneLine(QStringLiteral("k"));
    QTest::newRow("many matches on one line") << "k\\d" << plain << plainExpected;
    const auto [literal, literalExpected] = manyOnOneLine(QStringLiteral("key_"));
    QTest::newRow("many literal matches on one line") << "key_\\d" << literal << literalExpected;
}

// Lines far longer than what the search looks ahead for a line end: the subject is cut for
// PCRE2, which must not take the cut for the line's end.
void tst_RegexMatcher::longLines()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(QString, expected);

    const auto matcher = compiled(pattern, false);
    QVERIFY(matcher);
    QCOMPARE(describe(text, textMatches(*matcher, text)), expected);
    QCOMPARE(describe(text, byteMatches(*matcher, text)), expected);
}

// A long line that a group repeated many times matches needs more than the JIT's first stack.
void tst_RegexMatcher::longLineNeedsLargerStack()
{
    // Gives 40000 characters, each one a further turn of the group in (a|b)+c.
    QString line;
    for (int i = 0; i < 20000; ++i)
        line += QStringLiteral("ab");
    const QString text = QStringLiteral("x\n") + line + QStringLiteral("c\n");
    const auto matcher = compiled(QStringLiteral("(a|b)+c"), false);
    QVERIFY(matcher);
    const QString expected = QStringLiteral("2:") + line + QLatin1Char('c');
    qint64 abandoned = 0;
    QCOMPARE(describe(text, textMatches(*matcher, text, 0, true, &abandoned)), expected);
    QCOMPARE(describe(text, byteMatches(*matcher, text, 0, true, &abandoned)), expected);
    // Running out of stack must not be handled like the work limit: the match is found whole and
    // no line is given up.
    QCOMPARE(abandoned, 0);
}

void tst_RegexMatcher::sharedByThreads_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("runaway");

    QTest::newRow("literal leads") << "mutex_(lock|unlock)\\(&m\\d+" << false;
    QTest::newRow("no literal") << "\\w+\\(&m\\d+" << false;
    QTest::newRow("runaway line") << "(x+x+)+y|mutex_lock\\(&m\\d+" << true;
}

// One compiled matcher serves many threads at once; each finds what one thread alone finds,
// and every runaway line is counted.
void tst_RegexMatcher::sharedByThreads()
{
    QFETCH(QString, pattern);
    QFETCH(bool, runaway);

    QString text;
    for (int i = 0; i < 300; ++i)
        text += QStringLiteral("mutex_lock(&m%1); x\n").arg(i);
    // The run ends in a space and a y, which sends (x+x+)+y into the work limit. The other two
    // patterns find nothing on this line at no such cost.
    text += QString(30000, QLatin1Char('x')) + QStringLiteral(" y\n");
    const auto matcher = compiled(pattern, false);
    QVERIFY(matcher);
    qint64 abandonedAlone = 0;
    const QString alone = describe(text, byteMatches(*matcher, text, 0, true, &abandonedAlone));
    QVERIFY(!alone.isEmpty());
    // Checks the baseline itself: without it, a runaway row that gave up no line would compare
    // zeros and prove nothing.
    QCOMPARE(abandonedAlone > 0, runaway);

    constexpr int Threads = 8;
    // The vectors get their full size before the threads start and are not resized. Thread t
    // writes just to slots 2t and 2t + 1, for instance 6 and 7 for t = 3, so no lock is needed.
    std::vector<QString> results(Threads * 2);
    std::vector<qint64> abandoned(Threads * 2, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < Threads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, t] {
            results[size_t(t) * 2] = describe(text, byteMatches(*matcher, text, 0, true, &abandoned[size_t(t) * 2]));
            results[size_t(t) * 2 + 1] = describe(text, textMatches(*matcher, text, 0, true, &abandoned[size_t(t) * 2 + 1]));
        });
    }
    // All threads are joined before the first comparison: a failing QCOMPARE returns at once, and
    // destroying a thread that is still joinable ends the program.
    for (std::thread &thread : threads)
        thread.join();
    // The text is plain ASCII and both paths yield units, so the byte path's result from one
    // thread is the measure for text results too.
    for (const QString &result : results)
        QCOMPARE(result, alone);
    for (const qint64 count : abandoned)
        QCOMPARE(count, abandonedAlone);
}

void tst_RegexMatcher::invalidPattern_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("position");

    QTest::newRow("unclosed group") << "ab(c" << 4;
    QTest::newRow("counts out of order") << "a{2,1}" << 5;
    // The position is 1 + 1 + 2 + 1 = 5 in UTF-16 units; the same place is 9 in UTF-8 bytes.
    QTest::newRow("position in UTF-16 units") << "éé\U0001F600(" << 5;
    QTest::newRow("unclosed class") << "[ab" << 3;
    QTest::newRow("nothing to repeat") << "ab|*" << 3;
    // The pattern cannot be encoded as UTF-8, and the problem names the offending unit.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 0;
}

void tst_RegexMatcher::invalidPattern()
{
    QFETCH(QString, pattern);
    QFETCH(int, position);

    for (const bool caseless : {false, true}) {
        KeywordProblem problem;
        QVERIFY(!RegexMatcher::compile(pattern, caseless, &problem));
        QVERIFY2(!problem.message.isEmpty(), qPrintable(pattern));
        QCOMPARE(problem.position, position);
    }
}

// position is where the refused element begins, at its backslash when it is an escape, and -1
// means that the pattern must compile.
void tst_RegexMatcher::lineEndRefused_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("position");

    QTest::newRow("escape n") << "a\\nb" << 1;
    QTest::newRow("escape r") << "ab\\r" << 2;
    QTest::newRow("any line end") << "a|\\R" << 2;
    QTest::newRow("LF itself") << "a\nb" << 1;
    // Quoting does not hide a real CR. The position counts the two characters of \Q and the a
    // before it.
    QTest::newRow("CR in quoted text") << "\\Qa\rb\\E" << 3;
    // The \r inside the class at 2 is accepted, so the refusal comes from the \n at 6.
    QTest::newRow("after a class holding one") << "x[\\r]y\\n" << 6;
    QTest::newRow("hex LF") << "a\\x0a" << 1;
    QTest::newRow("braced hex CR") << "ab\\x{D}" << 2;
    QTest::newRow("octal LF") << "\\012" << 0;
    QTest::newRow("braced octal CR") << "x\\o{15}" << 1;
    QTest::newRow("control J") << "x\\cj" << 1;
    QTest::newRow("code point LF") << "x\\N{U+000A}" << 1;
    // Near misses: \x0b and \cK are both 11, and \0101 is \010 followed by the digit 1. None of
    // the codes is 10 or 13.
    QTest::newRow("hex other") << "\\x0b\\x{a0}\\x{D0}\\0101\\cK" << -1;
    QTest::newRow("class excluding LF") << "[^\\n]+" << -1;
    QTest::newRow("class holding LF") << "[\\t\\n ]+" << -1;
    // The pattern is a backslash followed by the letter n; the first backslash escapes the second.
    QTest::newRow("escaped backslash then n") << "\\\\n" << -1;
    QTest::newRow("quoted backslash n") << "\\Q\\n\\E" << -1;
    // \s could match a line end but does not name one, so it is allowed and its matches stay
    // within a line.
    QTest::newRow("space class") << "a\\s+b" << -1;
}

// A pattern that names a line end is refused with that position; one that only excludes it
// works.
void tst_RegexMatcher::lineEndRefused()
{
    QFETCH(QString, pattern);
    QFETCH(int, position);

    KeywordProblem problem;
    const auto matcher = RegexMatcher::compile(pattern, false, &problem);
    QCOMPARE(!matcher, position >= 0);
    if (position >= 0) {
        QVERIFY(problem.message.contains(QLatin1String("line")));
        QCOMPARE(problem.position, position);
    }
}

// In expected, a bar separates alternatives, of which each match holds at least one, and i: marks
// a literal to be searched for caselessly. An empty string means that no literal can be relied on.
void tst_RegexMatcher::requiredLiterals_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<bool>("caseless");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const QString &pattern, bool caseless, const QString &expected) {
        QTest::newRow(name) << pattern << caseless << expected;
    };
    row("prefix before group", "mutex_(lock|unlock)\\(", false, "mutex_");
    row("after caret", "^static inline", false, "static inline");
    row("top-level alternation", "spin_lock|mutex_lock", false, "spin_lock|mutex_lock");
    // A caseless k also matches U+212A and a caseless s also matches U+017F. Their bytes differ
    // from the ASCII letters, so both are left out and spin_lock shrinks to pin_loc.
    row("caseless alternation drops k and s", "(?i)spin_lock|mutex_lock", false, "i:pin_loc|i:mutex_loc");
    // A match by the second branch need not contain foo, so one branch without a literal leaves
    // the whole pattern with none.
    row("branch without literal", "foo|.*", false, "");
    row("group alternation", "(?:abc|abd)x", false, "abc|abd");
    // Two alternatives are kept in the rows above, while five are too many and yield nothing
    // rather than a partial list, which would lose matches.
    row("too many alternatives", "aaa|bbb|ccc|ddd|eee", false, "");
    // The u may be missing, so the literal has to stop before it.
    row("optional letter", "colou?r", false, "colo");
    // One b is certain but a second may come before the c, so abc would not be in every match:
    // abbc lacks it.
    row("plus keeps one", "ab+c", false, "ab");
    row("counted optional", "a{0,2}bcd", false, "bcd");
    row("starred group", "x(abc)*yz", false, "yz");
    row("required group", "(abc)+x", false, "abc");
    row("optional group", "(abc)?x", false, "x");
    row("lookahead holds nothing", "(?=abcdef)x", false, "x");
    row("lookbehind holds nothing", "(?<!abcdef)xy", false, "xy");
    row("quoted", "\\Qa.b*c\\E", false, "a.b*c");
    // The question mark applies to the last quoted character alone, which leaves ab.
    row("quoted then optional", "\\Qabc\\E?", false, "ab");
    // Here the optional letter is the b before the empty quote, so ab would be wrong for acd.
    row("empty quote then optional", "ab\\Q\\E?cd", false, "");
    row("escaped punctuation", "a\\.b", false, "a.b");
    // \x takes two digits, so 41 belongs to the escape and bc is what remains as text.
    row("hex escape", "\\x41bc", false, "bc");
    row("braced hex escape", "\\x{41}bcd", false, "bcd");
    // The digits after the backslash are dropped together, the 3 included. A shorter literal is
    // still contained in each match.
    row("octal digits", "\\0103abc", false, "abc");
    row("class then literal", "[abc]def", false, "def");
    // A closing bracket right after the opening one is a member of the class, so the class ends at
    // the second one and x is not literal text.
    row("bracket first in class", "[]x]yz", false, "yz");
    row("negated bracket first", "[^]x]yz", false, "yz");
    row("posix class", "[[:alpha:]]yz", false, "yz");
    // The case setting changes inside the pattern, so ab and cdef cannot be joined; the longer
    // part is taken with its own setting.
    row("inline caseless later", "ab(?i)cdef", false, "i:cdef");
    row("caseless group", "(?i:abc)de", false, "i:abc");
    row("caseless off", "(?-i)abc", true, "abc");
    row("Kelvin letter dropped", "kernel", true, "i:ernel");
    row("non-ASCII caseless dropped", "étude", true, "i:tude");
    row("non-ASCII exact kept", "étude", false, "étude");
    row("brace read differently by versions", "a{,2}bcd", false, "");
    row("verb", "(*CR)abc", false, "");
    row("extended mode", "(?x)abc", false, "");
    row("backreference", "(x)\\1abc", false, "abc");
    row("named group", "(?<name>abcd)e", false, "abcd");
    // The comment breaks the run of text: abc is given, not abcde, and it is present in each match
    // all the same.
    row("comment", "abc(?#comment)de", false, "abc");
    row("lazy and possessive", "ab+?c*+def", false, "def");
    // \pL takes a single letter as its property name, so the abc after it is ordinary text.
    row("property", "\\pLabc\\p{Lu}de", false, "abc");
    row("word boundaries", "\\bfoo\\b", false, "foo");
}

// The literals a prefilter looks for: each must be in every match (else matches are lost),
// and the patterns searched most often get one.
void tst_RegexMatcher::requiredLiterals()
{
    QFETCH(QString, pattern);
    QFETCH(bool, caseless);
    QFETCH(QString, expected);

    // Confirms that the pattern is valid, so that the literals are drawn from something the
    // matcher would run.
    QVERIFY(RegexMatcher::compile(pattern, caseless));
    QStringList found;
    for (const RegexLiteral::Literal &literal : RegexLiteral::requiredLiterals(pattern, caseless))
        found << (literal.caseless ? QStringLiteral("i:") : QString()) + literal.text;
    QCOMPARE(found.join(QLatin1Char('|')), expected);
}

QTEST_GUILESS_MAIN(tst_RegexMatcher)
#include "tst_regexmatcher.moc"
