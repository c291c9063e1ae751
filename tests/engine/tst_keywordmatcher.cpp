/*
 * Checks keyword search at two levels: the matcher of a SearchKey called directly on bytes or
 * text, and a ClassKTR engine run over a file written to a temporary directory. Where a compare
 * column appears, 0 asks for an exact match and 1 for a caseless one. The direct checks count
 * starts from 0 and use -1 with length 0 for no match. The engine's rows count lines from 0 but
 * columns from 1, in UTF-16 units whatever the file's encoding.
 */
#include "ClassKTR.h"
#include "SearchKey.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The matcher a search key chooses: where its matches start and how long they are, on raw
// bytes and on text, and the length each reported occurrence carries out of the engine.
class tst_KeywordMatcher : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs a _data slot first and then calls the slot of the same name once for each row.
    // The names have to pair up exactly, as do the column names and types with those in QFETCH.
    void findsInBytes_data();
    void findsInBytes();
    void findsInText_data();
    void findsInText();
    void bytesOnlyWhereTheyShowTheKeyword_data();
    void bytesOnlyWhereTheyShowTheKeyword();
    void engineSearchesInEachMode_data();
    void engineSearchesInEachMode();
    void invalidExpressionFindsNothing();
};

void tst_KeywordMatcher::findsInBytes_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("compare");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    QTest::newRow("exact") << u"kw"_qs << 0 << QByteArray("a KW kw") << 0 << 5 << 2;
    QTest::newRow("caseless, either case") << u"KW"_qs << 1 << QByteArray("a kW") << 0 << 2 << 2;
    QTest::newRow("from a later start") << u"kw"_qs << 0 << QByteArray("kw kw") << 1 << 3 << 2;
    // Starting at 1 lands inside the occurrence at 0, and the answer is still the one at 1, so
    // earlier occurrences do not use up their bytes.
    QTest::newRow("overlapping starts count") << u"aa"_qs << 0 << QByteArray("aaa") << 1 << 1 << 2;
    // Both characters take three bytes in UTF-8, so two UTF-16 units of keyword give a length of
    // 6.
    QTest::newRow("length in bytes") << u"日本"_qs << 0 << QByteArray("x\xe6\x97\xa5\xe6\x9c\xac") << 0 << 1 << 6;
    QTest::newRow("none") << u"kw"_qs << 0 << QByteArray("k w") << 0 << -1 << 0;
    QTest::newRow("cut by the window's end") << u"kw"_qs << 0 << QByteArray("a k") << 0 << -1 << 0;
}

void tst_KeywordMatcher::findsInBytes()
{
    QFETCH(QString, keyWord);
    QFETCH(int, compare);
    QFETCH(QByteArray, bytes);
    QFETCH(int, from);
    QFETCH(int, start);
    QFETCH(int, length);

    const SearchKey key(keyWord, compare);
    // findInBytes is used just for keys that report a byte search, so each row here needs a
    // keyword with a usable UTF-8 form.
    QVERIFY(key.matcher().searchesBytes());
    const MatchSpan match = key.matcher().findInBytes(bytes.constData(), size_t(bytes.size()), size_t(from), true);
    QCOMPARE(match.start, start);
    QCOMPARE(match.length, length);
    QCOMPARE(key.matcher().longestMatchBytes(), keyWord.toUtf8().size());
}

void tst_KeywordMatcher::findsInText_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("compare");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");

    QTest::newRow("exact") << u"kw"_qs << 0 << u"KW kw"_qs << 3 << 2;
    QTest::newRow("exact misses the other case") << u"été"_qs << 0 << u"ÉTÉ"_qs << -1 << 0;
    // The keyword's own case must not matter either: the upper-case key finds the lower-case text
    // at 2, after the l and the apostrophe.
    QTest::newRow("caseless beyond ASCII") << u"ÉTÉ"_qs << 1 << u"l'été"_qs << 2 << 3;
    QTest::newRow("a pair is two units") << u"😀x"_qs << 0 << u"a😀x"_qs << 1 << 3;
    // U+212A folds to an ordinary k, so a one-letter ASCII keyword can match a non-ASCII
    // character.
    QTest::newRow("caseless KELVIN SIGN") << u"k"_qs << 1 << u"a\u212a"_qs << 1 << 1;
    QTest::newRow("empty keyword") << QString() << 0 << u"kw"_qs << -1 << 0;
}

void tst_KeywordMatcher::findsInText()
{
    QFETCH(QString, keyWord);
    QFETCH(int, compare);
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(int, length);

    const SearchKey key(keyWord, compare);
    const KeywordMatcher &matcher = key.matcher();
    QCOMPARE(matcher.matchesFoldedText(), compare == 1);
    // A caseless matcher compares against text that the caller has already folded. Passing the raw
    // text would make the row with U+212A fail, since the matcher itself does not fold it.
    const QString haystack = matcher.matchesFoldedText() ? text.toCaseFolded() : text;
    const MatchSpan match = matcher.findInText(haystack, 0, true);
    QCOMPARE(match.start, start);
    QCOMPARE(match.length, length);
    QCOMPARE(matcher.longestMatchUnits(), keyWord.size());
}

void tst_KeywordMatcher::bytesOnlyWhereTheyShowTheKeyword_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("compare");
    QTest::addColumn<bool>("bytes");

    QTest::newRow("exact ASCII") << u"kw"_qs << 0 << true;
    QTest::newRow("exact beyond ASCII") << u"日本"_qs << 0 << true;
    QTest::newRow("caseless ASCII") << u"Kw"_qs << 1 << true;
    // The two cases of é have different UTF-8 bytes, so this key needs decoded text. ASCII letters
    // do not force that by themselves.
    QTest::newRow("caseless beyond ASCII") << u"é"_qs << 1 << false;
    // Half of a surrogate pair has no UTF-8 encoding, so there are no bytes to look for.
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << 0 << false;
    QTest::newRow("empty") << QString() << 0 << false;
}

void tst_KeywordMatcher::bytesOnlyWhereTheyShowTheKeyword()
{
    QFETCH(QString, keyWord);
    QFETCH(int, compare);
    QFETCH(bool, bytes);
    QCOMPARE(SearchKey(keyWord, compare).searchesBytes(), bytes);
}

void tst_KeywordMatcher::engineSearchesInEachMode_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("compare");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("rows"); // line/column+length of each occurrence

    // The literal is split after \xa9 because a hex escape takes all the hex digits that follow,
    // and the a, b and c of abc are hex digits. The third line decodes to "xabc abc_ éabc abcé
    // -abc", with its last abc at column 22.
    const QByteArray text = "abc a.c\r\nA.C abcabc\nxabc abc_ \xc3\xa9" "abc abc\xc3\xa9 -abc";
    // The modes travel through the table as int and are cast back to KeywordMode when the engine
    // is set up.
    const int plain = int(KeywordMode::Plain);
    const int word = int(KeywordMode::WholeWord);
    const int regex = int(KeywordMode::RegularExpression);
    // UTF-8 searched as bytes, UTF-8 searched as text (caseless beyond ASCII), UTF-16.
    QTest::newRow("plain, bytes, a pair") << u"😀x"_qs << 0 << plain << QByteArray("\xf0\x9f\x98\x80x\n\xf0\x9f\x98\x80x")
                                          << QStringList{"0/1+3", "1/1+3"};
    QTest::newRow("plain, bytes, caseless") << u"KW"_qs << 1 << plain << QByteArray("kw Kw\r\nkW") << QStringList{"0/1+2", "0/4+2", "1/1+2"};
    QTest::newRow("plain, text, caseless") << u"ÉTÉ"_qs << 1 << plain << QByteArray("l'\xc3\xa9t\xc3\xa9\n\xc3\x89T\xc3\x89")
                                           << QStringList{"0/3+3", "1/1+3"};
    // The size is given because the encoded LF holds a zero byte, where a plain C string would
    // end. FF FE marks the text as little-endian UTF-16.
    QTest::newRow("plain, UTF-16") << u"日本"_qs << 0 << plain << QByteArray("\xff\xfe\xe5\x65\x2c\x67\x0a\x00\xe5\x65\x2c\x67", 12)
                                   << QStringList{"0/1+2", "1/1+2"};
    QTest::newRow("plain a.c") << u"a.c"_qs << 0 << plain << text << QStringList{"0/5+3"};
    QTest::newRow("plain a.c, caseless") << u"a.c"_qs << 1 << plain << text << QStringList{"0/5+3", "1/1+3"};
    QTest::newRow("regex a.c") << u"a.c"_qs << 0 << regex << text
                               << QStringList{"0/1+3", "0/5+3", "1/5+3", "1/8+3", "2/2+3", "2/6+3", "2/12+3", "2/16+3", "2/22+3"};
    QTest::newRow("regex, caseless") << u"^a.c"_qs << 1 << regex << text << QStringList{"0/1+3", "1/1+3"};
    // The first abc takes the rest of its line: on the last line the match runs from column 2 to
    // 24, length 23, and hides the later ones.
    QTest::newRow("regex, one match a line at most") << u"abc.*"_qs << 0 << regex << text
                                                     << QStringList{"0/1+7", "1/5+6", "2/2+23"};
    // \w has to cover one character before the é. That rules out the é at column 11, which follows
    // a space, and leaves abcé at 16 with length 4, not its 5 bytes.
    QTest::newRow("regex, lengths in units") << u"\\w+\u00e9"_qs << 0 << regex << text << QStringList{"2/16+4"};
    // Letters, an underscore and é next to abc all make it part of a longer word; the hyphen
    // before column 22 does not.
    QTest::newRow("whole word") << u"abc"_qs << 0 << word << text << QStringList{"0/1+3", "2/22+3"};
    QTest::newRow("whole word, caseless") << u"A.c"_qs << 1 << word << text << QStringList{"0/5+3", "1/1+3"};
    // A KELVIN SIGN folds to k, so this UTF-8 is decoded and searched as folded text.
    QTest::newRow("whole word, caseless, decoded UTF-8") << u"k"_qs << 1 << word << QByteArray("\xe2\x84\xaa k\xe2\x84\xaa K")
                                                         << QStringList{"0/1+1", "0/6+1"};
    const QString utf16 = u"abc \u00e9abc x abc"_qs;
    // utf16() yields units in the machine's byte order, which agrees with the FF FE mark on a
    // little-endian machine.
    const QByteArray utf16Bytes = QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char *>(utf16.utf16()), utf16.size() * 2);
    QTest::newRow("whole word, UTF-16") << u"abc"_qs << 0 << word << utf16Bytes << QStringList{"0/1+3", "0/12+3"};
    QTest::newRow("regex, UTF-16") << u"\\babc$"_qs << 0 << regex << utf16Bytes << QStringList{"0/12+3"};
}

// The mode reaches the scan on every path (sequential and ahead, bytes and decoded text), and
// each occurrence carries its own length out of the engine (none with the end event).
void tst_KeywordMatcher::engineSearchesInEachMode()
{
    QFETCH(QString, keyWord);
    QFETCH(int, compare);
    QFETCH(int, mode);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, rows);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("f.txt")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
    // Closing flushes QFile's buffer, so the engine finds the whole content on disk.
    file.close();

    for (const bool lookAhead : {true, false}) {
        ClassKTR engine;
        engine.setPath(dir.path());
        engine.setWildCard(QStringLiteral("*.txt"));
        engine.setKeyWord(keyWord);
        engine.setCompare(compare);
        engine.setKeywordMode(KeywordMode(mode));
        engine.setLookAhead(lookAhead);
        QStringList found;
        // Starts at a value the end event cannot leave behind, so the check for 0 also fails if
        // that event does not arrive.
        int endLength = -1;
        connect(&engine, &ClassKTR::ListProcess, this, [&](int line, int column, int, const QString &, const QString &path, bool &) {
            // An empty path marks the end event. HitLength() belongs to the event being delivered,
            // so it is read here, inside the handler, and not after Run().
            if (path.isEmpty())
                endLength = engine.HitLength();
            else
                found << QStringLiteral("%1/%2+%3").arg(line).arg(column).arg(engine.HitLength());
        });
        QCOMPARE(engine.Run(), 0);
        // Compares order as well as content: occurrences must arrive by line and column, with
        // look-ahead on or off.
        QCOMPARE(found, rows);
        QCOMPARE(endLength, 0);
        QCOMPARE(engine.abandonedLines(), 0);
    }
}

// An expression that does not compile is a problem with its place, and a search with it finds
// nothing.
void tst_KeywordMatcher::invalidExpressionFindsNothing()
{
    const std::optional<KeywordProblem> problem = SearchKey::problemWith(u"ab(c"_qs, CompareMode::Exact, KeywordMode::RegularExpression);
    QVERIFY(problem);
    QVERIFY(!problem->message.isEmpty());
    // The place is a 0-based offset: 4 is the end of the pattern, where the closing parenthesis is
    // missed.
    QCOMPARE(problem->position, 4);
    // In the other two modes the parenthesis is an ordinary character, so the same keyword is
    // accepted.
    QVERIFY(!SearchKey::problemWith(u"ab(c"_qs, CompareMode::Exact, KeywordMode::Plain));
    QVERIFY(!SearchKey::problemWith(u"ab(c"_qs, CompareMode::Exact, KeywordMode::WholeWord));
    const SearchKey key(u"ab(c"_qs, CompareMode::Exact, KeywordMode::RegularExpression);
    // A key built from a bad expression reports itself as empty, like one with no keyword, so
    // callers can test both in one way.
    QVERIFY(key.isEmpty());
}

// The .moc include below is needed because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_KeywordMatcher)
#include "tst_keywordmatcher.moc"
