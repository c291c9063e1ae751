#include "CaseFold.h"
#include "WholeWordMatcher.h"
#include "WordCharacters.h"

#include <QTest>

// Whole-word matching: which characters are word characters, how they are read from UTF-8
// and UTF-16 at a match's edges, and the occurrences the matcher accepts on bytes and on
// text, also where a window ends before the character after a candidate.
class tst_WholeWordMatcher : public QObject
{
    Q_OBJECT

private slots:
    void wordCharacters_data();
    void wordCharacters();
    void everyCodePointReadAlike();
    void foldingKeepsWordCharacters();
    void cutCharacterIsNone();
    void findsWholeWords_data();
    void findsWholeWords();
    void windowEndsEarly_data();
    void windowEndsEarly();
};

namespace {

// One code point as text (QString::fromUcs4 would take U+FEFF for a byte order mark).
QString textOf(char32_t c)
{
    if (!QChar::requiresSurrogates(c))
        return QString(QChar(char16_t(c)));
    const QChar pair[] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
    return QString(pair, 2);
}

// The matcher as a search key builds it: the keyword folded when letter case does not count;
// bytes searched for the keyword's UTF-8 exactly, or caseless for an ASCII keyword only.
struct Keyword
{
    Keyword(const QString &keyWord, bool caseless)
        : pattern(caseless ? CaseFold::fold(keyWord) : keyWord)
        , needle(!caseless ? keyWord.toUtf8()
                 : QStringView(keyWord).toLatin1() == keyWord.toUtf8() ? pattern.toLatin1()
                                                                       : QByteArray())
        , matcher(pattern, needle, caseless)
    {
    }
    const QString pattern;
    const QByteArray needle;
    const WholeWordMatcher matcher;
};

// Whether the bytes of text can be searched with a caseless ASCII needle: no character of it
// folds into ASCII (such a file is searched as text).
bool noneFoldsIntoAscii(const QString &text)
{
    for (const char32_t c : text.toUcs4())
        if (CaseFold::foldsToAscii(c))
            return false;
    return true;
}

// Every match from the start, each search going on one unit or byte after the last start.
QList<int> textStarts(const KeywordMatcher &matcher, QStringView text)
{
    QList<int> starts;
    for (MatchSpan m = matcher.findInText(text, 0, true); m.found();
         m = matcher.findInText(text, matcher.nextSearchFrom(m), true))
        starts << int(m.start);
    return starts;
}

// The same on the UTF-8 bytes of the text, each start told in UTF-16 units.
QList<int> byteStarts(const KeywordMatcher &matcher, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    QList<int> starts;
    for (MatchSpan m = matcher.findInBytes(bytes.constData(), size_t(bytes.size()), 0, true); m.found();
         m = matcher.findInBytes(bytes.constData(), size_t(bytes.size()), size_t(matcher.nextSearchFrom(m)), true))
        starts << int(QString::fromUtf8(bytes.left(m.start)).size());
    return starts;
}

} // namespace

void tst_WholeWordMatcher::wordCharacters_data()
{
    QTest::addColumn<uint>("codePoint");
    QTest::addColumn<bool>("word");

    QTest::newRow("a") << uint('a') << true;
    QTest::newRow("Z") << uint('Z') << true;
    QTest::newRow("0") << uint('0') << true;
    QTest::newRow("9") << uint('9') << true;
    QTest::newRow("low line") << uint('_') << true;
    QTest::newRow("space") << uint(' ') << false;
    QTest::newRow("hyphen") << uint('-') << false;
    QTest::newRow("at sign, before A") << uint('@') << false;
    QTest::newRow("bracket, after Z") << uint('[') << false;
    QTest::newRow("grave accent, before a") << uint('`') << false;
    QTest::newRow("brace, after z") << uint('{') << false;
    QTest::newRow("slash, before 0") << uint('/') << false;
    QTest::newRow("colon, after 9") << uint(':') << false;
    QTest::newRow("DEL") << 0x7Fu << false;
    QTest::newRow("NUL") << 0u << false;
    QTest::newRow("no-break space") << 0xA0u << false;
    QTest::newRow("feminine ordinal (Lo)") << 0xAAu << true;
    QTest::newRow("superscript two (No)") << 0xB2u << false;
    QTest::newRow("multiplication sign (Sm)") << 0xD7u << false;
    QTest::newRow("e acute (Ll)") << 0xE9u << true;
    QTest::newRow("Dz digraph (Lt)") << 0x1C5u << true;
    QTest::newRow("modifier h (Lm)") << 0x2B0u << true;
    QTest::newRow("combining acute (Mn)") << 0x301u << true;
    QTest::newRow("Devanagari visarga (Mc)") << 0x903u << true;
    QTest::newRow("enclosing circle (Me)") << 0x20DDu << true;
    QTest::newRow("Arabic-Indic three (Nd)") << 0x663u << true;
    QTest::newRow("Roman numeral one (Nl)") << 0x2160u << true;
    QTest::newRow("zero width space") << 0x200Bu << false;
    QTest::newRow("zero width non-joiner") << 0x200Cu << true;
    QTest::newRow("zero width joiner") << 0x200Du << true;
    QTest::newRow("left-to-right mark") << 0x200Eu << false;
    QTest::newRow("em dash") << 0x2014u << false;
    QTest::newRow("right single quote") << 0x2019u << false;
    QTest::newRow("undertie (Pc)") << 0x203Fu << true;
    QTest::newRow("dashed low line (Pc)") << 0xFE4Du << true;
    QTest::newRow("ideographic space") << 0x3000u << false;
    QTest::newRow("CJK ideograph") << 0x4E2Du << true;
    QTest::newRow("hiragana a") << 0x3042u << true;
    QTest::newRow("fullwidth digit zero") << 0xFF10u << true;
    QTest::newRow("BOM") << 0xFEFFu << false;
    QTest::newRow("replacement character") << 0xFFFDu << false;
    QTest::newRow("Deseret capital (Lu, a pair)") << 0x10400u << true;
    QTest::newRow("mathematical digit (Nd, a pair)") << 0x1D7CEu << true;
    QTest::newRow("CJK extension B") << 0x20000u << true;
    QTest::newRow("emoji") << 0x1F600u << false;
    QTest::newRow("circled capital A (So, alphabetic)") << 0x24B6u << true;
    QTest::newRow("circled small z (So, alphabetic)") << 0x24E9u << true;
    QTest::newRow("circled digit zero (No)") << 0x24EAu << false;
    QTest::newRow("circled digit one (No)") << 0x2460u << false;
    QTest::newRow("squared capital A (So, alphabetic)") << 0x1F130u << true;
    QTest::newRow("squared capital Z (So, alphabetic)") << 0x1F149u << true;
    QTest::newRow("squared CL, after them (So)") << 0x1F191u << false;
    QTest::newRow("between squared and negative circled (So)") << 0x1F14Au << false;
    QTest::newRow("negative circled capital A (So, alphabetic)") << 0x1F150u << true;
    QTest::newRow("negative squared capital Z (So, alphabetic)") << 0x1F189u << true;
    QTest::newRow("crossed negative squared P (So)") << 0x1F18Au << false;
    QTest::newRow("private use") << 0xE000u << false;
    QTest::newRow("unassigned") << 0x0378u << false;
}

// The character alone and between others, read forwards and backwards in UTF-8 and UTF-16.
void tst_WholeWordMatcher::wordCharacters()
{
    QFETCH(uint, codePoint);
    QFETCH(bool, word);

    QCOMPARE(WordCharacters::isWordChar(codePoint), word);
    const QString alone = textOf(codePoint);
    const QList<QPair<QString, QString>> contexts = {{"", ""}, {u"\u00e9"_qs, u"\u00e9"_qs}, {"- ", " -"}};
    for (const auto &[head, tail] : contexts) {
        const QString text = head + alone + tail;
        const QByteArray bytes = text.toUtf8();
        const auto at = size_t(head.toUtf8().size());
        const size_t after = at + size_t(alone.toUtf8().size());
        QCOMPARE(WordCharacters::wordCharAt(bytes.constData(), size_t(bytes.size()), at), word);
        QCOMPARE(WordCharacters::wordCharBefore(bytes.constData(), after), word);
        QCOMPARE(WordCharacters::wordCharAt(text, head.size()), word);
        QCOMPARE(WordCharacters::wordCharBefore(text, head.size() + alone.size()), word);
    }
}

// Decoding agrees with the code point for every character, in both encodings.
void tst_WholeWordMatcher::everyCodePointReadAlike()
{
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF && wrong < 5; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const bool word = WordCharacters::isWordChar(c);
        const QString text = u"x"_qs + textOf(c) + u"x"_qs;
        const QByteArray bytes = text.toUtf8();
        const size_t end = size_t(bytes.size()) - 1;
        if (WordCharacters::wordCharAt(bytes.constData(), size_t(bytes.size()), 1) != word
            || WordCharacters::wordCharBefore(bytes.constData(), end) != word
            || WordCharacters::wordCharAt(text, 1) != word
            || WordCharacters::wordCharBefore(text, text.size() - 1) != word) {
            qWarning("U+%04X read wrongly", uint(c));
            ++wrong;
        }
    }
    QCOMPARE(wrong, 0);
}

// Caseless text is searched folded; the word test there must judge each character as its
// original would be judged.
void tst_WholeWordMatcher::foldingKeepsWordCharacters()
{
    int wrong = 0;
    for (char32_t c = 0; c <= 0x10FFFF && wrong < 5; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const QString folded = CaseFold::fold(textOf(c));
        if (WordCharacters::wordCharAt(folded, 0) != WordCharacters::isWordChar(c)) {
            qWarning("U+%04X folds to U+%04X", uint(c), uint(folded.toUcs4().value(0)));
            ++wrong;
        }
    }
    QCOMPARE(wrong, 0);
}

// A word character cut by the end of the bytes, or half a pair, is no word character.
void tst_WholeWordMatcher::cutCharacterIsNone()
{
    const QByteArray deseret = textOf(0x10400).toUtf8();
    for (qsizetype n = 1; n < deseret.size(); ++n)
        QVERIFY(!WordCharacters::wordCharAt(deseret.constData(), size_t(n), 0));
    QVERIFY(WordCharacters::wordCharAt(deseret.constData(), size_t(deseret.size()), 0));
    const QString pair = textOf(0x10400);
    QVERIFY(!WordCharacters::wordCharAt(pair.left(1), 0));
    QVERIFY(!WordCharacters::wordCharBefore(pair.mid(1), 1));
    QVERIFY(!WordCharacters::wordCharAt(pair.mid(1), 0));
    QVERIFY(!WordCharacters::wordCharBefore(pair.left(1), 1));
}

void tst_WholeWordMatcher::findsWholeWords_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<bool>("caseless");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("starts"); // UTF-16 units

    QTest::newRow("ASCII letters around") << u"foo"_qs << false << u"foo foobar barfoo foo"_qs << QList<int>{0, 18};
    QTest::newRow("low line joins") << u"foo"_qs << false << u"foo_ _foo (foo)"_qs << QList<int>{11};
    QTest::newRow("digits join") << u"foo"_qs << false << u"1foo foo2 foo"_qs << QList<int>{10};
    QTest::newRow("punctuation parts") << u"foo"_qs << false << u"a.foo,foo;"_qs << QList<int>{2, 6};
    QTest::newRow("start and end of the text") << u"foo"_qs << false << u"foo"_qs << QList<int>{0};
    QTest::newRow("line ends part") << u"foo"_qs << false << u"x\nfoo\r\nfoo\r"_qs << QList<int>{2, 7};
    QTest::newRow("letter before, beyond ASCII") << u"foo"_qs << false << u"\u00e9foo foo"_qs << QList<int>{5};
    QTest::newRow("letter after, beyond ASCII") << u"foo"_qs << false << u"foo\u00e9 foo"_qs << QList<int>{5};
    QTest::newRow("combining mark after") << u"foo"_qs << false << u"foo\u0301 foo"_qs << QList<int>{5};
    QTest::newRow("combining mark before") << u"foo"_qs << false << u"e\u0301foo foo"_qs << QList<int>{6};
    QTest::newRow("CJK joins") << u"foo"_qs << false << u"\u4e2dfoo foo\u4e2d foo"_qs << QList<int>{10};
    QTest::newRow("CJK keyword between CJK") << u"\u65e5\u672c"_qs << false << u"\u65e5\u672c\u8a9e \u65e5\u672c\u3002"_qs << QList<int>{4};
    QTest::newRow("emoji parts") << u"foo"_qs << false << u"\U0001F600foo\U0001F600"_qs << QList<int>{2};
    QTest::newRow("letter in a pair joins") << u"foo"_qs << false << u"\U00010400foo foo\U00010400"_qs << QList<int>{};
    QTest::newRow("joiners join") << u"foo"_qs << false << u"foo\u200d \u200cfoo foo\u200b"_qs << QList<int>{10};
    QTest::newRow("connector beyond ASCII joins") << u"foo"_qs << false << u"foo\u203f foo"_qs << QList<int>{5};
    QTest::newRow("other number parts") << u"foo"_qs << false << u"\u00b2foo\u00b3"_qs << QList<int>{1};
    QTest::newRow("no-break space and dash part") << u"foo"_qs << false << u"\u00a0foo\u2014"_qs << QList<int>{1};
    QTest::newRow("keyword with non-word ends") << u"-x"_qs << false << u"a -x b a-x b --x"_qs << QList<int>{2, 14};
    QTest::newRow("keyword of non-word characters") << u"--"_qs << false << u"a --- b"_qs << QList<int>{2, 3};
    QTest::newRow("keyword of non-word characters, letters around") << u"--"_qs << false << u"a---b"_qs << QList<int>{};
    QTest::newRow("overlapping candidates") << u"aa"_qs << false << u"aaa aa"_qs << QList<int>{4};
    QTest::newRow("a rejected candidate overlaps a match") << u"a a"_qs << false << u"ba a a"_qs << QList<int>{3};
    QTest::newRow("overlapping matches") << u"x x"_qs << false << u"x x x"_qs << QList<int>{0, 2};
    QTest::newRow("exact case counts") << u"foo"_qs << false << u"Foo foo"_qs << QList<int>{4};
    QTest::newRow("caseless ASCII") << u"Foo"_qs << true << u"FOO fooBar foo"_qs << QList<int>{0, 11};
    QTest::newRow("caseless, non-ASCII keyword") << u"\u00c9T\u00c9"_qs << true << u"l'\u00e9t\u00e9 \u00e9t\u00e9s"_qs << QList<int>{2};
    QTest::newRow("caseless KELVIN SIGN") << u"k"_qs << true << u"\u212a k\u212a"_qs << QList<int>{0};
    QTest::newRow("caseless, KELVIN SIGN before") << u"x"_qs << true << u"\u212ax x"_qs << QList<int>{3};
    QTest::newRow("caseless, dotted capital I before") << u"x"_qs << true << u"\u0130x x\u0130"_qs << QList<int>{};
    QTest::newRow("caseless, a pair before") << u"foo"_qs << true << u"\U00010400FOO foo"_qs << QList<int>{6};
    QTest::newRow("caseless, final sigma") << u"\u03c3"_qs << true << u"\u03c2 \u03a3\u03c3 \u03a3"_qs << QList<int>{0, 5};
}

// One table for both paths: the UTF-8 bytes (where a search would use them) and the text,
// folded when letter case does not count.
void tst_WholeWordMatcher::findsWholeWords()
{
    QFETCH(QString, keyWord);
    QFETCH(bool, caseless);
    QFETCH(QString, text);
    QFETCH(QList<int>, starts);

    const Keyword key(keyWord, caseless);
    QCOMPARE(key.matcher.matchesFoldedText(), caseless);
    const QString haystack = caseless ? CaseFold::fold(text) : text;
    QCOMPARE(textStarts(key.matcher, haystack), starts);
    if (key.matcher.searchesBytes() && (!caseless || noneFoldsIntoAscii(text)))
        QCOMPARE(byteStarts(key.matcher, text), starts);
}

void tst_WholeWordMatcher::windowEndsEarly_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("windowUnits"); // where the window ends in the text
    QTest::addColumn<int>("windowBytes"); // and in its UTF-8
    QTest::addColumn<int>("start"); // UTF-16 units, -1 none

    // "a kw😀": the emoji is units 4-5, bytes 4-7.
    const QString emoji = u"a kw\U0001F600"_qs;
    QTest::newRow("window ends right after") << u"kw"_qs << u"a kw"_qs << 0 << 4 << 4 << -1;
    QTest::newRow("next character in the window") << u"kw"_qs << u"a kw b"_qs << 0 << 5 << 5 << 2;
    QTest::newRow("next character cut") << u"kw"_qs << emoji << 0 << 5 << 6 << -1;
    QTest::newRow("next character cut after one byte") << u"kw"_qs << emoji << 0 << 5 << 5 << -1;
    QTest::newRow("next character whole") << u"kw"_qs << emoji << 0 << 6 << 8 << 2;
    QTest::newRow("next character whole, a word one") << u"kw"_qs << u"a kw\U00010400 kw "_qs << 0 << 10 << 12 << 7;
    QTest::newRow("rejected, then one in the window") << u"kw"_qs << u"kwx kw kw"_qs << 0 << 7 << 7 << 4;
    QTest::newRow("rejected, then one cut") << u"kw"_qs << u"kwx kw kw"_qs << 0 << 6 << 6 << -1;
    QTest::newRow("context before from") << u"kw"_qs << u"akw kw "_qs << 1 << 7 << 7 << 4;
    QTest::newRow("a pair before from") << u"kw"_qs << u"\U00010400kw kw "_qs << 2 << 8 << 10 << 5;
}

// textEnds false: a candidate whose next character the window does not hold whole ends the
// search with nothing found; what lies before from is still looked at.
void tst_WholeWordMatcher::windowEndsEarly()
{
    QFETCH(QString, keyWord);
    QFETCH(QString, text);
    QFETCH(int, from);
    QFETCH(int, windowUnits);
    QFETCH(int, windowBytes);
    QFETCH(int, start);

    const Keyword key(keyWord, false);
    const MatchSpan inText = key.matcher.findInText(QStringView(text).left(windowUnits), from, false);
    QCOMPARE(inText.start, start);
    const QByteArray bytes = text.toUtf8();
    const size_t fromByte = size_t(text.left(from).toUtf8().size());
    const MatchSpan inBytes = key.matcher.findInBytes(bytes.constData(), size_t(windowBytes), fromByte, false);
    QCOMPARE(inBytes.start < 0 ? -1 : int(QString::fromUtf8(bytes.left(inBytes.start)).size()), start);
}

QTEST_GUILESS_MAIN(tst_WholeWordMatcher)
#include "tst_wholewordmatcher.moc"
