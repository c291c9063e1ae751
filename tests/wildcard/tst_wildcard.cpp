#include "CWildCard.h"
#include "WildPattern.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

class TestWildCard : public QObject
{
    Q_OBJECT

private slots:
    void matches_data();
    void matches();
    void agreesWithRegularExpression();
    void matchesFromThreadsWhilePatternChanges();
    void pathTerms_data();
    void pathTerms();
    void foldersLeftOut_data();
    void foldersLeftOut();
    void leavesOutNoFolderThatCouldMatch();
};

namespace {

void row(const QString &pattern, const QString &name, bool option, bool expected)
{
    const auto shorten = [](const QString &s) {
        return s.size() > 24 ? s.left(20) + QStringLiteral("…") + QString::number(s.size()) : s;
    };
    const QString tag = shorten(pattern) + QStringLiteral(" ~ ") + shorten(name)
                        + (option ? QStringLiteral(" (case off)") : QString());
    QTest::newRow(qPrintable(tag)) << pattern << name << option << expected;
}

void row(const QString &pattern, const QString &name, bool expected)
{
    row(pattern, name, false, expected);
}

} // namespace

void TestWildCard::matches_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("expected");

    // '*' and '?', anchored at both ends
    row("*", "", true);
    row("*", "abc", true);
    row("?", "a", true);
    row("?", "", false);
    row("?", "ab", false);
    row("a?c", "abc", true);
    row("a?c", "ac", false);
    row("abc", "abcd", false);
    row("abc", "xabc", false);
    row("*.cpp", "main.cpp", true);
    row("*.cpp", "main.cpp.bak", false);
    row("*.cpp", "cpp", false);
    // the star has to give back characters it took
    row("*aab", "aaab", true);
    row("*abc", "ababc", true);
    row("a*b?d", "abxbcd", true);
    row("a*b*c", "axxbyyc", true);
    row("a*b*c", "axxbyy", false);
    row("*a", "bab", false);

    // "*.*" and a final ".*": the extension is optional
    row("*.*", "Makefile", true);
    row("*.*", "a.b", true);
    row("*.*", ".bashrc", true);
    row("*.*", "", true);
    row("readme.*", "readme", true);
    row("readme.*", "readme.txt", true);
    row("readme.*", "readmes", false);
    row("*.c.*", "x.c", true);
    row("*.c.*", "x.cpp", false);
    row("*.*x", "abc", false);

    // '\' makes the next character literal; a trailing one stands for itself
    row("\\*", "*", true);
    row("\\*", "a", false);
    row("a\\?", "a?", true);
    row("a\\?", "ab", false);
    row("\\[a]", "[a]", true);
    row("\\[a]", "a", false);
    row("\\\\", "\\", true);
    row("a\\", "a\\", true);
    row("a\\", "a", false);

    // sets and ranges
    row("[abc]", "b", true);
    row("[abc]", "d", false);
    row("[abc]", "ab", false);
    row("[a-c]x", "bx", true);
    row("[a-c]", "d", false);
    row("[0-9a-f]", "e", true);
    row("[z-a]", "m", true);
    row("[a-]", "-", true);
    row("[-a]", "-", true);
    row("[a\\-z]", "m", false);
    row("[a\\-z]", "-", true);
    row("[\\]]", "]", true);
    row("[\\\\]", "\\", true);
    row("[*?]", "*", true);
    row("[*?]", "a", false);
    row("[[]", "[", true);
    row("[ab]*[0-9]", "a.txt2", true);
    row("[ab]*[0-9]", "c.txt2", false);

    // negated sets: "[\n" opens them; "\n" anywhere else is a literal 'n'
    row("[\\n0-9]", "a", true);
    row("[\\n0-9]", "5", false);
    row("[\\*]", "*", true);
    row("[\\na-c]", "d", true);
    row("[\\na-c]", "b", false);
    row("[\\na-c]", "", false);
    row("[\\nn]", "n", false);
    row("[\\nn]", "m", true);
    row("[n\\n]", "n", true);
    row("[\\n\\n]", "n", false);

    // the empty set matches no character, the empty negated set "[\n]" any one
    row("[]", "a", false);
    row("[]", "", false);
    row("x[]", "x", false);
    row("[]]", "]", false);
    row("[\\n]", "a", true);
    row("[\\n]", "ab", false);
    row("[\\n]", "", false);
    row("*[\\n]", "", false);
    row("*[\\n]", "abc", true);

    // an unclosed '[' is a literal '['; so is the menu's "[\]" alone, whose ']' is escaped
    row("[\\]", "[]", true);
    row("[\\]", "\\", false);
    row("[abc", "[abc", true);
    row("[abc", "a", false);
    row("[a*", "[abc", true);
    row("[a\\", "[a\\", true);
    row("[\\n", "[n", true);
    row("x[[]y[", "x[y[", true);
    row("[a-", "[a-", true);

    // letter case
    row("ABC", "abc", false, false);
    row("ABC", "abc", true, true);
    row("*.cpp", "MAIN.CPP", false, false);
    row("*.cpp", "MAIN.CPP", true, true);
    row("[A-Z]", "q", true, true);
    row("[a-z]", "Q", true, true);
    row("[a-z]", "Q", false, false);
    row("[\\na-z]", "Q", true, false);
    row("[Q]", "q", true, true);
    row(u"ΣΊΣΥΦΟΣ.txt"_qs, u"σίσυφος.TXT"_qs, true, true);
    row(u"ΣΊΣΥΦΟΣ.txt"_qs, u"σίσυφος.TXT"_qs, false, false);
    row(u"[σ]"_qs, u"ς"_qs, true, true);
    row(u"k"_qs, u"\u212A"_qs, true, true); // KELVIN SIGN folds to k
    row(u"\U00010400"_qs, u"\U00010428"_qs, true, true); // Deseret, outside the BMP
    row(u"\U00010400"_qs, u"\U00010428"_qs, false, false);
    row(u"[\U00010400-\U00010401]"_qs, u"\U00010429"_qs, true, true);
    row("ß", "SS", true, false); // simple folding: one character stays one

    // a surrogate pair is one character
    row(u"?"_qs, u"😀"_qs, true);
    row(u"??"_qs, u"😀"_qs, false);
    row(u"a?b"_qs, u"a😀b"_qs, true);
    row(u"*😀"_qs, u"x😀"_qs, true);
    row(u"[😀]"_qs, u"😀"_qs, true);
    row(u"[😀-😂]"_qs, u"😁"_qs, true);
    row(u"[😀-😂]"_qs, u"😃"_qs, false);
    row(u"[\\n😀]"_qs, u"😁"_qs, true);
    row(u"[\\n😀]"_qs, u"😀"_qs, false);
    row(u"\\😀"_qs, u"😀"_qs, true);
    row("?", QString(QChar(0xD800)), true); // a lone surrogate is a character too
    row("??", QString(QChar(0xD800)) + u'a', true);

    // every operator on the four combinations of its terms "a*" and "*b"
    const struct {
        const char *code;
        bool truth[4]; // both, only left, only right, neither
    } operators[] = {
        {"oo", {true, true, true, false}},  {"ox", {false, true, true, false}},
        {"on", {true, true, false, true}},  {"ao", {true, false, false, false}},
        {"an", {false, true, false, false}}, {"eo", {true, false, false, true}},
        {"en", {false, true, true, false}}, {"io", {true, false, true, true}},
        {"in", {false, true, true, true}},
    };
    const char *names[4] = {"ab", "ax", "xb", "xx"};
    for (const auto &op : operators) {
        for (int i = 0; i < 4; ++i)
            row(QStringLiteral("a* \\%1 *b").arg(QLatin1String(op.code)), names[i], op.truth[i]);
    }

    // operators: left to right without precedence, every term under the same option
    row("*.cpp \\oo *.h \\an moc_*", "main.cpp", true);
    row("*.cpp \\oo *.h \\an moc_*", "ui.h", true);
    row("*.cpp \\oo *.h \\an moc_*", "moc_main.cpp", false);
    row("*.cpp \\oo *.h \\an moc_*", "main.txt", false);
    row("a* \\oo b* \\ao *z", "ax", false);
    row("a* \\oo b* \\ao *z", "az", true);
    row("a* \\oo b* \\ao *z", "bz", true);
    row("*.C \\oo *.H", "x.h", true, true);
    row("*.c \\oo *.h \\ao linux*", "linux.h", true);
    row("*.c \\oo *.h \\ao linux*", "sched.c", false);
    row("* \\an *.o \\an *.a", "x.c", true);
    row("* \\an *.o \\an *.a", "x.a", false);
    row("[ ]\\\\oo[ ]", " \\oo ", true); // a literal operator text
    row("a  \\oo b", "a ", true); // spaces beside an operator belong to the terms
    row("a  \\oo b", "a", false);

    // malformed operator sequences
    row(" \\oo *.c", "x.c", true);
    row(" \\an *.c", "x.c", true);
    row(" \\an *.c", "x.h", false);
    row("*.c \\an ", "x.c", true);
    row("*.c \\oo ", "x.h", false);
    row("*.c \\oo  \\an x*", "xa.c", false); // the later of two operators counts
    row("*.c \\oo  \\an x*", "y.c", true);
    row(" \\oo ", "anything", true);
    row(" \\oo  \\an ", "a", true);
    row("", "a", true);
    // without its spaces, or in capitals, it is no operator: '\' escapes the letter
    row("a\\oob", "aoob", true);
    row("*.c\\oo*.h", "x.h", false);
    row("a \\OO b", "a OO b", true);
    // operators are found before sets, so they split a '[' from its ']'
    row("[a \\oo b]", "b]", true);
    row("[a \\oo b]", "a", false);

    // long names and patterns that make backtracking matchers explode
    const QString as(10000, u'a');
    row("*a*a*a*a*a*b", as, false);
    row("*a*a*a*a*a*b", as, true, false);
    row("*a*a*a*a*a*a", as, true);
    row("*a*a*a*a*a*b", as + u'b', true);
    row("a*a*a*a*a*a*a*a*a*a*a*a*b", QString(40, u'a'), false);
    row("*[ab]*[ab]*[ab]*[ab]*c", QString(5000, u'a') + QString(5000, u'b'), false);
    row("*" + QString(50, u'a') + u'b', as, false);
    row(QString("*a").repeated(5000) + u'b', as, false);
    row(QString(10000, u'['), QString(10000, u'['), true);
    row(QString(10000, u'*') + u'b', as, false);
}

void TestWildCard::matches()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, option);
    QFETCH(bool, expected);

    // The engine sets the option first; the other order must give the same.
    CWildCard optionFirst;
    optionFirst.setOption(option);
    optionFirst.setWildCard(pattern);
    optionFirst.setTarget(name);
    QCOMPARE(optionFirst.IsMatch(), expected);
    QCOMPARE(optionFirst.matches(name), expected);
    QCOMPARE(optionFirst.WildCard(), pattern);
    // A pattern without '/' tests the name alone, also when it is given the file's path.
    if (!pattern.contains(u'/') && !name.contains(u'/'))
        QCOMPARE(optionFirst.matchesPath(QStringLiteral("/src/x.d/") + name), expected);

    CWildCard patternFirst;
    patternFirst.setWildCard(pattern);
    patternFirst.setOption(option);
    patternFirst.setTarget(name);
    QCOMPARE(patternFirst.IsMatch(), expected);
}

// Random single-term patterns over a small alphabet, checked against the same pattern written
// as a regular expression.
void TestWildCard::agreesWithRegularExpression()
{
    struct Piece {
        const char *wild;
        const char *regex;
    };
    const Piece pieces[] = {{"a", "a"},       {"A", "A"},       {"b", "b"},     {".", "\\."},
                            {"*", ".*"},      {"?", "."},       {"[ab]", "[ab]"}, {"[\\na]", "[^a]"},
                            {"\\*", "\\*"}};
    const char16_t nameChars[] = {u'a', u'A', u'b', u'.', u'*'};
    QRandomGenerator random(20240611);
    for (int round = 0; round < 20000; ++round) {
        const int count = random.bounded(1, 7); // the empty pattern has a rule of its own
        std::vector<int> chosen;
        QString pattern;
        for (int i = 0; i < count; ++i) {
            chosen.push_back(random.bounded(int(std::size(pieces))));
            pattern += QLatin1String(pieces[chosen.back()].wild);
        }
        // A final '.' and stars: the extension is optional.
        size_t core = chosen.size();
        bool stars = false;
        while (core > 0 && chosen[core - 1] == 4) {
            --core;
            stars = true;
        }
        const bool optionalExtension = stars && core > 0 && chosen[core - 1] == 3;
        QString regex;
        for (size_t i = 0; i < chosen.size(); ++i) {
            if (optionalExtension && i == core - 1)
                regex += u"(?:";
            regex += QLatin1String(pieces[chosen[i]].regex);
        }
        if (optionalExtension)
            regex += u")?";
        const bool option = random.bounded(2) == 1;
        const QRegularExpression expression(QRegularExpression::anchoredPattern(regex),
                                            option ? QRegularExpression::CaseInsensitiveOption
                                                   : QRegularExpression::NoPatternOption);
        QVERIFY2(expression.isValid(), qPrintable(regex));

        CWildCard matcher;
        matcher.setOption(option);
        matcher.setWildCard(pattern);
        for (int k = 0; k < 8; ++k) {
            QString name;
            const int length = random.bounded(7);
            for (int i = 0; i < length; ++i)
                name += QChar(nameChars[random.bounded(int(std::size(nameChars)))]);
            const bool expected = expression.match(name).hasMatch();
            if (matcher.matches(name) != expected)
                QFAIL(qPrintable(QStringLiteral("pattern \"%1\" name \"%2\" option %3: expected %4")
                                     .arg(pattern, name).arg(option).arg(expected)));
        }
    }
}

// Worker threads match while the owning thread sets new patterns, as a search started while
// a stopped one is still ending does; each call sees one whole pattern.
void TestWildCard::matchesFromThreadsWhilePatternChanges()
{
    CWildCard matcher;
    matcher.setOption(true);
    matcher.setWildCard("*.cpp");
    std::atomic<bool> stop = false;
    std::atomic<int> wrong = 0;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t) {
        workers.emplace_back([&] {
            const QString always = "x.CPP", never = "x.txt", sometimes = "x.h";
            while (!stop.load()) {
                if (!matcher.matches(always) || matcher.matches(never))
                    ++wrong;
                matcher.matches(sometimes);
            }
        });
    }
    for (int i = 0; i < 20000; ++i)
        matcher.setWildCard(i % 2 ? "*.cpp" : "*.h \\oo *.cpp \\an *.txt");
    stop = true;
    for (std::thread &worker : workers)
        worker.join();
    QCOMPARE(wrong.load(), 0);
}

// Terms holding a '/' test the path below the root ('/'-separated, beginning with '/'), the
// others the name, as ever.
void TestWildCard::pathTerms_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("name"); // here a path
    QTest::addColumn<bool>("option");
    QTest::addColumn<bool>("expected");

    // the top folder only, or a folder at any depth
    row("/drivers/*", "/drivers/net/e1000.c", true);
    row("/drivers/*", "/drivers/a.c", true);
    row("/drivers/*", "/src/drivers/a.c", false);
    row("/drivers/*", "/drivers", false);
    row("*/drivers/*", "/drivers/a.c", true);
    row("*/drivers/*", "/a/b/drivers/c/d.c", true);
    row("*/drivers/*", "/a/mydrivers/x.c", false);
    row("*/drivers/*", "/a/drivers.c/x.c", false);
    row("*/.git/*", "/sub/.git/objects/ab/cdef", true);
    row("*/.git/*", "/sub/.gitignore", false);
    // a name that only looks like a folder: the file "drivers", or "a.c" beside it
    row("*/drivers/*", "/a/drivers", false);
    row("drivers", "/a/drivers", true);
    row("*drivers*", "/drivers/a.c", false);
    // a folder named like a file: name terms look at the file's own name only
    row("*/x.c/*", "/src/x.c/y.h", true);
    row("*.c", "/src/x.c/y.h", false);
    row("*.c \\an */drivers/*", "/drivers.c", true);
    row("*.c \\an */drivers/*", "/drivers/a.c", false);
    row("*.c \\an */drivers/*", "/arch/x86/boot.c", true);
    // '*' and '?' take '/' in a path term
    row("/a?b", "/a/b", true);
    row("/*.c", "/a/b/c.c", true);
    row("/a*b", "/a/x/b", true);
    // letter case
    row("*/Drivers/*", "/drivers/a.c", false);
    row("*/Drivers/*", "/drivers/a.c", true, true);
    row("/SRC/*.C", "/src/main.c", true, true);
    // a '/' inside a set stands for itself there, and makes no path term of its own
    row("/a[/]b", "/a/b", true);
    row("/a[\\n/]b", "/a/b", false);
    row("/a[\\n/]b", "/axb", true);
    row("x[/a]", "/d/xa", true);
    row("x[/a]", "/x/a", false);
    // an escaped '/' is a '/'
    row("*\\/drivers\\/*", "/drivers/a.c", true);
    // an optional extension keeps its rule
    row("/readme.*", "/readme", true);
    row("/readme.*", "/docs/readme", false);
    // the examples the README gives
    row("*.[ch] \\an */.git/* \\an /build/*", "/src/a.c", true);
    row("*.[ch] \\an */.git/* \\an /build/*", "/.git/x.c", false);
    row("*.[ch] \\an */.git/* \\an /build/*", "/build/a.h", false);
    row("*.[ch] \\an */.git/* \\an /build/*", "/src/build/a.h", true);
    row("* \\an */node_modules/*", "/a/node_modules/b/c.js", false);
    row("* \\an */node_modules/*", "/node_modules.js", true);
    row("*.c \\oo /docs/*", "/docs/readme", true);
    row("*.c \\oo /docs/*", "/src/readme", false);
}

void TestWildCard::pathTerms()
{
    QFETCH(QString, pattern);
    QFETCH(QString, name);
    QFETCH(bool, option);
    QFETCH(bool, expected);
    CWildCard matcher;
    matcher.setOption(option);
    matcher.setWildCard(pattern);
    QCOMPARE(matcher.matchesPath(name), expected);
}

// Whether the files below a folder are all decided false by the path terms (the folder is then
// not walked); a name term may be anything there.
void TestWildCard::foldersLeftOut_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("ignoreCase");
    QTest::addColumn<bool>("leftOut");
    const auto add = [](const char *pattern, const char *folder, bool leftOut, bool ignoreCase = false) {
        QTest::addRow("%s below %s%s", pattern, folder, ignoreCase ? " (case off)" : "")
            << QString::fromUtf8(pattern) << QString::fromUtf8(folder) << ignoreCase << leftOut;
    };
    add("*.c \\an */drivers/*", "/drivers/", true);
    add("*.c \\an */drivers/*", "/x/y/drivers/", true);
    add("*.c \\an */drivers/*", "/x/drivers/deeper/", true);
    add("*.c \\an */drivers/*", "/x/drivers.c/", false);
    add("*.c \\an */drivers/*", "/driversx/", false);
    add("*.c \\an */drivers/*", "/src/", false);
    add("/build/*", "/src/", true);
    add("/build/*", "/src/build/", true);
    add("/build/*", "/build/", false);
    add("/build/*", "/buil/", true);
    add("* \\an /build/*", "/build/x/", true);
    add("*.c", "/drivers/", false);
    add("* \\an *", "/drivers/", false); // decided by name terms, not by the folder
    add("*.c \\oo /docs/*", "/src/", false);
    add("/src/* \\ao *.c", "/doc/", true);
    add("/src/* \\ao *.c", "/src/", false);
    add("*/.git/* \\on *.c", "/.git/", false);
    add("*/drivers/* \\io *.c", "/drivers/", false);
    add("*/drivers/* \\in *.c", "/src/", false);
    add("/a/* \\ox /a/b/*", "/a/b/", true);
    add("/a/* \\ox /a/b/*", "/a/c/", false);
    add("/a/* \\en /b/*", "/c/", true);
    add("/a/* \\eo /b/*", "/c/", false);
    add("/a/* \\in /a/*", "/a/", true);
    add("/a/* \\in /a/*", "/b/", false);
    add("* \\an /a*", "/a/", true);
    add("* \\an /a*", "/ab/", true);
    add("* \\an /a/*b", "/a/", false);
    add("* \\an /a/*.*", "/a/", true);
    add("* \\an /[a-c]*/*", "/b/", true);
    add("* \\an /[a-c]*/*", "/d/", false);
    add("* \\an */Drivers/*", "/drivers/", false);
    add("* \\an */Drivers/*", "/drivers/", true, true);
}

void TestWildCard::foldersLeftOut()
{
    QFETCH(QString, pattern);
    QFETCH(QString, folder);
    QFETCH(bool, ignoreCase);
    QFETCH(bool, leftOut);
    QCOMPARE(!WildPattern(pattern, ignoreCase).mayMatchBelow(folder), leftOut);
}

// Random patterns of path and name terms against random paths: a folder left out never holds
// a file that matches, and some folders are left out.
void TestWildCard::leavesOutNoFolderThatCouldMatch()
{
    const char *pieces[] = {"/", "/", "a", "b", "*", "?", "[/]", "[\\na]", "[a/]", ".*"};
    const char *operators[] = {" \\oo ", " \\ox ", " \\on ", " \\ao ", " \\an ",
                               " \\eo ", " \\en ", " \\io ", " \\in "};
    const char16_t segmentChars[] = {u'a', u'b', u'A', u'.'};
    QRandomGenerator random(20261220);
    int leftOut = 0;
    for (int round = 0; round < 4000; ++round) {
        QString pattern;
        const int terms = random.bounded(1, 4);
        for (int t = 0; t < terms; ++t) {
            if (t > 0)
                pattern += QLatin1String(operators[random.bounded(int(std::size(operators)))]);
            const int count = random.bounded(1, 6);
            for (int i = 0; i < count; ++i)
                pattern += QLatin1String(pieces[random.bounded(int(std::size(pieces)))]);
        }
        const bool ignoreCase = random.bounded(2) == 1;
        const WildPattern compiled(pattern, ignoreCase);
        for (int k = 0; k < 12; ++k) {
            QString path;
            QList<qsizetype> folderEnds; // where each folder's path ends, with its '/'
            const int depth = random.bounded(1, 5);
            for (int level = 0; level < depth; ++level) {
                if (level > 0)
                    folderEnds.append(path.size() + 1);
                path += u'/';
                const int length = random.bounded(1, 4);
                for (int i = 0; i < length; ++i)
                    path += QChar(segmentChars[random.bounded(int(std::size(segmentChars)))]);
            }
            const QStringView name = QStringView(path).mid(path.lastIndexOf(u'/') + 1);
            const bool match = compiled.matches(path, name);
            for (const qsizetype end : folderEnds) {
                const QString folder = path.left(end);
                if (compiled.mayMatchBelow(folder))
                    continue;
                ++leftOut;
                if (match)
                    QFAIL(qPrintable(QStringLiteral("pattern \"%1\"%2 leaves out %3, but %4 matches")
                                         .arg(pattern, ignoreCase ? QStringLiteral(" (case off)") : QString(),
                                              folder, path)));
            }
        }
    }
    QVERIFY(leftOut > 1000);
}

QTEST_APPLESS_MAIN(TestWildCard)

#include "tst_wildcard.moc"
