#include "CTextFile.h"
#include "FileScanner.h"
#include "Hit.h"
#include "HitBatch.h"
#include "SearchKey.h"
#include "StreamTextScanner.h"
#include "TextScanner.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_WIN
#include "WinFiles.h"

#include <qt_windows.h>
#endif

// The file scan, which searches raw bytes where it can and reads files in chunks, against the
// plain search of the decoded text: both must give the same occurrences with the same values.
namespace {

QStringList describe(const std::vector<Hit> &hits)
{
    QStringList out;
    for (const Hit &h : hits)
        out << QStringLiteral("%1 %2 %3+%5 |%4|").arg(h.line).arg(h.column).arg(h.position).arg(h.lineText).arg(h.length);
    return out;
}

std::vector<Hit> scanFile(const QString &path, const SearchKey &key, bool *readOk = nullptr)
{
    FileScanner scanner(path, key);
    HitBatch batch;
    std::vector<Hit> hits;
    for (bool more = true; more;) {
        more = scanner.step(batch);
        for (size_t k = 0; k < batch.size(); ++k) {
            const HitBatch::Entry &e = batch.entry(k);
            hits.push_back({e.line, e.column, e.position, batch.lineText(e.lineIndex), e.length});
        }
        batch.clear();
    }
    if (readOk)
        *readOk = scanner.readOk();
    return hits;
}

std::vector<Hit> scanText(const QString &text, const SearchKey &key)
{
    TextScanner scanner(text, key);
    std::vector<Hit> hits;
    Hit hit;
    while (scanner.next(hit))
        hits.push_back(hit);
    return hits;
}

QString writeFile(const QTemporaryDir &dir, const QByteArray &bytes)
{
    const QString path = dir.filePath("f.txt");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    f.write(bytes);
    return path;
}

// Text made of pieces that stress the byte search: line ends of every kind, characters of
// one to four bytes, letters that fold across cases, NUL, and the keyword itself.
QByteArray randomText(QRandomGenerator &rng, int pieces, const QByteArray &keyword, bool invalid)
{
    static const QList<QByteArray> parts = {
        "a", "b ", "kw", "KW", "Kw", "aa", "\r\n", "\n", "\r", "\n\r", "\xc3\xa9", "\xc3\x89",
        "\xe6\x97\xa5\xe6\x9c\xac", "\xf0\x9f\x98\x80", "\xe2\x84\xaa", "\xc5\xbf", "s", "S",
        QByteArray("\0", 1), "\xef\xbb\xbf", "\xce\xa3", "\xcf\x83", "\xcf\x82", "x\ty"};
    QByteArray text;
    for (int k = 0; k < pieces; ++k) {
        const int pick = int(rng.bounded(quint32(parts.size() + 3)));
        text += pick < parts.size() ? parts.at(pick) : keyword;
    }
    if (invalid)
        text.insert(int(rng.bounded(quint32(text.size() + 1))), "\xff");
    return text;
}

struct ChunkSize
{
    explicit ChunkSize(qint64 bytes) { FileScanner::setChunkBytes(bytes); }
    ~ChunkSize() { FileScanner::setChunkBytes(4 * 1024 * 1024); }
};

QByteArray encoded(const QString &text, const QByteArray &encoding, bool bom = false)
{
    TextFormat format;
    format.encoding = encoding;
    format.bom = bom;
    bool ok = false;
    const QByteArray bytes = CTextFile::encode(text, format, &ok);
    return ok ? bytes : QByteArray();
}

// A text in one script with every kind of line end, the keyword in several cases, and
// pieces that no chunk size keeps whole.
QString legacyText(QRandomGenerator &rng, const QString &script, int pieces)
{
    const QStringList parts = {script, script, "NEEDLE", "needle", "Needle", "\r\n", "\n", "\r", "ab ", "x"};
    QString text;
    for (int k = 0; k < pieces; ++k)
        text += parts.at(int(rng.bounded(quint32(parts.size()))));
    return text;
}

// Whether two lists of occurrences are equal; if not, says where they first differ.
bool sameOccurrences(const QStringList &actual, const QStringList &expected)
{
    if (actual == expected)
        return true;
    qWarning() << "expected" << expected.size() << "occurrences, got" << actual.size();
    for (qsizetype k = 0; k < std::max(expected.size(), actual.size()); ++k) {
        if (expected.value(k) != actual.value(k)) {
            qWarning().noquote() << "first difference at" << k << "\n want" << expected.value(k).left(200)
                                 << "\n got " << actual.value(k).left(200);
            break;
        }
    }
    return false;
}

bool sameAsReference(const QString &path, const QByteArray &bytes, const SearchKey &key)
{
    return sameOccurrences(describe(scanFile(path, key)), describe(scanText(CTextFile::decode(bytes), key)));
}


// What a search in a keyword mode must find, worked out independently of the engine's
// matchers: each line (ends CR LF, LF, CR) searched by Qt's regular expressions, as the
// expression itself (non-overlapping) or a whole word (overlapping, no word character around).
QStringList modeOracle(const QString &text, const QString &keyWord, int compare, KeywordMode mode)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (compare == 1)
        options |= QRegularExpression::CaseInsensitiveOption;
    const QString word = QStringLiteral("[\\p{L}\\p{M}\\p{Nd}\\p{Nl}\\p{Pc}\\x{200C}\\x{200D}]");
    const QRegularExpression re(mode == KeywordMode::WholeWord
                                    ? QStringLiteral("(?<!%1)%2(?!%1)").arg(word, QRegularExpression::escape(keyWord))
                                    : keyWord,
                                options);
    QString valid = text;
    for (qsizetype k = 0; k < valid.size(); ++k) {
        if (valid.at(k).isHighSurrogate() && k + 1 < valid.size() && valid.at(k + 1).isLowSurrogate())
            ++k;
        else if (valid.at(k).isSurrogate())
            valid[k] = QChar(QChar::ReplacementCharacter);
    }
    QStringList out;
    qsizetype lineStart = 0;
    for (qint64 lineNo = 0; lineStart <= text.size(); ++lineNo) {
        qsizetype end = lineStart;
        while (end < text.size() && text.at(end) != u'\r' && text.at(end) != u'\n')
            ++end;
        const QString line = valid.mid(lineStart, end - lineStart);
        for (qsizetype at = 0; at <= line.size();) {
            const QRegularExpressionMatch m = re.match(line, at);
            if (!m.hasMatch() || m.capturedLength() == 0)
                break;
            out << QStringLiteral("%1 %2 %3+%4").arg(lineNo).arg(m.capturedStart() + 1).arg(lineStart + m.capturedStart() + 1).arg(m.capturedLength());
            at = mode == KeywordMode::WholeWord ? m.capturedStart() + 1 : m.capturedEnd();
        }
        if (end == text.size())
            break;
        lineStart = end + (text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n' ? 2 : 1);
    }
    return out;
}

// The values of each occurrence without its line text, to compare with modeOracle.
QStringList positions(const std::vector<Hit> &hits)
{
    QStringList out;
    for (const Hit &h : hits)
        out << QStringLiteral("%1 %2 %3+%4").arg(h.line).arg(h.column).arg(h.position).arg(h.length);
    return out;
}

} // namespace

class TestFileScanner : public QObject
{
    Q_OBJECT

private slots:

    // Whole words and regular expressions: the chunked byte scan and the streamed text scan give
    // what the whole text's scan gives, and that is what each line's own search finds. Matches of
    // an expression never cross a line end, also where a window of the scan ends.
    void keywordModes_data()
    {
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<int>("compare");
        QTest::addColumn<int>("mode");
        QTest::addColumn<qint64>("chunk");
        const int word = int(KeywordMode::WholeWord);
        const int regex = int(KeywordMode::RegularExpression);
        const QList<std::tuple<QString, int, int>> keys = {
            {"kw", 0, word}, {"kw", 1, word}, {"aa", 0, word}, {"b", 0, word}, {"s", 1, word},
            {"k", 1, word}, {u"\u00e9"_qs, 1, word}, {u"\u65e5\u672c"_qs, 0, word},
            {"kw", 0, regex}, {"kw", 1, regex}, {"k.", 0, regex}, {"\\bkw\\b", 1, regex},
            {"^a", 0, regex}, {"b $", 0, regex}, {".$", 0, regex}, {"[^a]+", 0, regex},
            {"\\w+", 1, regex}, {u"\u00e9|\u03a3"_qs, 1, regex}, {"x\\ty", 0, regex},
            {"a\\s*b", 0, regex}, {"(?:kw){2}", 1, regex}, {u"\u65e5\u672c"_qs, 0, regex},
            {"aaKW", 1, regex}, {"b kw", 0, regex}, {"kw[^\\n]*KW", 0, regex}, {"Kw.*", 1, regex},
            {"\\x{1F600}.", 0, regex}};
        for (const auto &[kw, compare, mode] : keys) {
            for (const qint64 chunk : {qint64(4 * 1024 * 1024), qint64(16), qint64(333)}) {
                const QString name = QStringLiteral("%1 %2/%3/chunk %4")
                                         .arg(mode == word ? "word" : "regex", kw)
                                         .arg(compare)
                                         .arg(chunk);
                QTest::newRow(qPrintable(name)) << kw << compare << mode << chunk;
            }
        }
    }
    void keywordModes()
    {
        QFETCH(QString, keyWord);
        QFETCH(int, compare);
        QFETCH(int, mode);
        QFETCH(qint64, chunk);
        const ChunkSize chunkSize(chunk);
        const SearchKey key(keyWord, compareModeOf(compare), KeywordMode(mode));
        QVERIFY(!key.isEmpty());
        QTemporaryDir dir;
        QRandomGenerator rng(quint32(qHash(keyWord) ^ compare ^ mode));
        for (int round = 0; round < 30; ++round) {
            const QByteArray bytes = randomText(rng, 1 + round * 9, keyWord.toUtf8(), round % 5 == 4);
            const QString text = CTextFile::decode(bytes);
            const std::vector<Hit> whole = scanText(text, key);
            // Qt's expressions match nothing in text that is not valid UTF-16; the scan's matchers
            // take a lone surrogate as a character that no pattern item matches.
            if ((mode == int(KeywordMode::WholeWord) || text.isValidUtf16())
                && !sameOccurrences(positions(whole), modeOracle(text, keyWord, compare, KeywordMode(mode))))
                QFAIL(qPrintable(QStringLiteral("text %1").arg(QString::fromLatin1(text.toUtf8().toPercentEncoding()))));
            const QString path = writeFile(dir, bytes);
            if (!sameOccurrences(describe(scanFile(path, key)), describe(whole)))
                QFAIL(qPrintable(QStringLiteral("bytes %1").arg(QString::fromLatin1(bytes.toHex(' ')))));
            StreamTextScanner stream(key);
            std::vector<Hit> streamed;
            for (qsizetype at = 0; at < text.size();) {
                const qsizetype n = std::min<qsizetype>(text.size() - at, 1 + rng.bounded(round % 3 == 0 ? 3 : 40));
                stream.append(QStringView(text).mid(at, n), at + n == text.size());
                at += n;
                for (Hit hit; stream.next(hit);)
                    streamed.push_back(hit);
            }
            QVERIFY(sameOccurrences(describe(streamed), describe(whole)));
        }
    }
    void sameAsTextSearch_data()
    {
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<int>("compare");
        QTest::addColumn<bool>("invalid");
        QTest::addColumn<qint64>("chunk");
        const QList<QPair<QString, int>> keys = {
            {"kw", 0}, {"kw", 1}, {"KW", 1}, {"aa", 0}, {"s", 1}, {"k", 1}, {"\r\n", 0}, {"\n", 0},
            {u"\u00e9"_qs, 0}, {u"\u00e9"_qs, 1}, {u"\u65e5\u672c"_qs, 0}, {u"\U0001F600"_qs, 0},
            {u"\u03c3"_qs, 1}, {u"\ufeff"_qs, 0}, {"kwkw", 0}, {"Kwaa", 1}, {"b kwKW", 1}};
        for (const auto &[kw, compare] : keys) {
            for (const bool invalid : {false, true}) {
                for (const qint64 chunk : {qint64(4 * 1024 * 1024), qint64(16), qint64(333)}) {
                    const QString name = QStringLiteral("%1/%2%3/chunk %4")
                                             .arg(QString::fromLatin1(kw.toUtf8().toPercentEncoding()))
                                             .arg(compare)
                                             .arg(invalid ? " invalid" : "")
                                             .arg(chunk);
                    QTest::newRow(qPrintable(name)) << kw << compare << invalid << chunk;
                }
            }
        }
    }
    void sameAsTextSearch()
    {
        QFETCH(QString, keyWord);
        QFETCH(int, compare);
        QFETCH(bool, invalid);
        QFETCH(qint64, chunk);
        const ChunkSize chunkSize(chunk);
        const SearchKey key(keyWord, compare);
        QTemporaryDir dir;
        QRandomGenerator rng(quint32(qHash(keyWord) ^ compare ^ (invalid ? 7 : 0)));
        for (int round = 0; round < 40; ++round) {
            const QByteArray bytes = randomText(rng, 1 + round * 9, keyWord.toUtf8(), invalid);
            const QString path = writeFile(dir, bytes);
            const QStringList expected = describe(scanText(CTextFile::decode(bytes), key));
            const QStringList actual = describe(scanFile(path, key));
            if (actual != expected)
                qWarning() << "bytes" << bytes.toHex(' ');
            QCOMPARE(actual, expected);
        }
    }

    // One line longer than a line text holds: every occurrence on it carries a cut text that
    // shows it, also when the line's start has long left the chunk being searched.
    void giantLine_data()
    {
        QTest::addColumn<QByteArray>("unit");
        QTest::newRow("ASCII") << QByteArray("abcdefgh");
        QTest::newRow("three-byte") << QByteArray("\xe6\x97\xa5x");
        QTest::newRow("pairs") << QByteArray("\xf0\x9f\x98\x80y");
    }
    void giantLine()
    {
        QFETCH(QByteArray, unit);
        const ChunkSize chunkSize(64 * 1024);
        QByteArray bytes = "first\r\n";
        for (int k = 0; k < 200000; ++k) {
            bytes += unit;
            if (k % 50000 == 7)
                bytes += "kw";
        }
        bytes += "\nlast kw";
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        const SearchKey key("kw", 0);
        const std::vector<Hit> hits = scanFile(path, key);
        QCOMPARE(describe(hits), describe(scanText(CTextFile::decode(bytes), key)));
        QCOMPARE(hits.size(), size_t(5));
        for (size_t k = 0; k < 4; ++k) {
            QVERIFY(hits[k].lineText.size() <= LineText::MaxChars);
            QVERIFY(hits[k].lineText.size() >= LineText::MaxChars - 1);
            QVERIFY(hits[k].lineText.contains(u"kw"));
        }
        QCOMPARE(hits[4].lineText, QString("last kw"));
    }

    // A file larger than a chunk is searched while its later chunks are still checked; so many
    // occurrences that the search must wait for the check, and a last byte that is not UTF-8,
    // still give the values of its decoded text.
    void checkedWhileSearched_data()
    {
        QTest::addColumn<QByteArray>("tail");
        QTest::newRow("UTF-8 to the end") << QByteArray("\xc3\xa9 end kw");
        QTest::newRow("not UTF-8 at the very end") << QByteArray("end kw \xff");
        QTest::newRow("cut sequence at the end") << QByteArray("end kw \xe6\x97");
    }
    void checkedWhileSearched()
    {
        QFETCH(QByteArray, tail);
        const ChunkSize chunkSize(4096);
        QByteArray bytes;
        for (int k = 0; k < 30000; ++k)
            bytes += (k % 7 == 0) ? "kw \xe6\x97\xa5 kw\r\n" : "kw\n";
        bytes += tail;
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        for (const SearchKey &key : {SearchKey("kw", 0), SearchKey("KW", 1)}) {
            const std::vector<Hit> expected = scanText(CTextFile::decode(bytes), key);
            QVERIFY(expected.size() > 30000);
            QCOMPARE(describe(scanFile(path, key)), describe(expected));
        }
    }

    // The streaming text scan against the scan of the whole text, with the text cut into
    // pieces of every size down to one unit: between the halves of a pair that folds, between
    // CR and LF, inside the keyword.
    void streamedText_data()
    {
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<int>("compare");
        QTest::newRow("pair that folds") << u"\U00010428x"_qs << 1;
        QTest::newRow("exact pair") << u"\U00010400"_qs << 0;
        QTest::newRow("CR LF") << "\r\n" << 0;
        QTest::newRow("starts with LF") << "\nab" << 0;
        QTest::newRow("letters") << "Ab" << 1;
    }
    void streamedText()
    {
        QFETCH(QString, keyWord);
        QFETCH(int, compare);
        const SearchKey key(keyWord, compare);
        const QStringList parts = {u"\U00010400"_qs, u"\U00010428"_qs, "x", "X", "\r", "\n", "ab", "AB", u"\u00e9"_qs};
        QRandomGenerator rng(quint32(qHash(keyWord)));
        for (int round = 0; round < 30; ++round) {
            QString text;
            for (int k = 0; k < 50 + round * 40; ++k)
                text += parts.at(int(rng.bounded(quint32(parts.size()))));
            StreamTextScanner scanner(key);
            std::vector<Hit> hits;
            for (qsizetype at = 0; at < text.size();) {
                const qsizetype n = std::min<qsizetype>(text.size() - at, 1 + rng.bounded(round % 3 == 0 ? 3 : 40));
                scanner.append(QStringView(text).mid(at, n), at + n == text.size());
                at += n;
                for (Hit hit; scanner.next(hit);)
                    hits.push_back(hit);
            }
            QVERIFY(scanner.done());
            QCOMPARE(describe(hits), describe(scanText(text, key)));
        }
    }

    // Text in legacy and UTF-16 encodings, decoded a piece at a time: pieces cut characters,
    // CR LF pairs and ISO-2022 escape sequences, and the values stay those of the whole text.
    void decodedInPieces_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("bom");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("keyWord");
        QTest::addColumn<int>("compare");
        const QString japanese = u"\u65e5\u672c\u8a9e\u306e\u30c6\u30ad\u30b9\u30c8"_qs;
        struct Case
        {
            const char *encoding;
            bool bom;
            QString script;
            QString keyWord;
            int compare;
        };
        const QList<Case> cases = {
            {"Shift_JIS", false, japanese, u"\u65e5\u672c\u8a9e"_qs, 0},
            {"Shift_JIS", false, japanese, "needle", 1},
            {"EUC-JP", false, japanese, u"\u30c6\u30ad"_qs, 0},
            {"ISO-2022-JP", false, japanese, u"\u672c\u8a9e"_qs, 0},
            {"ISO-2022-JP", false, japanese, "NEEDLE", 0},
            {"GB18030", false, u"\u4e2d\u6587\u6587\u672c"_qs, u"\u6587\u672c"_qs, 0},
            {"windows-1251", false, u"\u0422\u0435\u043a\u0441\u0442 "_qs, u"\u0442\u0415\u041a"_qs, 1},
            {"ISO-8859-1", false, u"Caf\u00e9 cr\u00e8me "_qs, u"CAF\u00c9"_qs, 1},
            {"UTF-16LE", true, japanese + u"\U0001F600"_qs, "needle", 1},
            {"UTF-16BE", true, japanese, u"\u8a9e\u306e"_qs, 0},
            {"UTF-16LE", true, u"\U0001F600\U0001F601"_qs, u"\U0001F601"_qs, 0},
            {"UTF-16LE", true, japanese, "\r\n", 0},
            // Pairs that fold as one character, also when a piece ends between their halves.
            {"UTF-16LE", true, u"\U00010400\U00010401 "_qs, u"\U00010428"_qs, 1},
            {"GB18030", false, u"\U00010400\u4e2d "_qs, u"\U00010428\u4e2d"_qs, 1},
        };
        for (const Case &c : cases) {
            const QString name = QStringLiteral("%1 %2 %3").arg(c.encoding).arg(c.compare).arg(c.keyWord.size());
            QTest::newRow(qPrintable(name)) << QByteArray(c.encoding) << c.bom << c.script << c.keyWord << c.compare;
        }
    }
    void decodedInPieces()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(bool, bom);
        QFETCH(QString, script);
        QFETCH(QString, keyWord);
        QFETCH(int, compare);
        const SearchKey key(keyWord, compare);
        QTemporaryDir dir;
        QRandomGenerator rng(quint32(qHash(encoding) ^ qHash(keyWord)));
        for (const qint64 chunk : {qint64(16), qint64(17), qint64(333), qint64(4096), qint64(4 * 1024 * 1024)}) {
            const ChunkSize chunkSize(chunk);
            for (const int asciiLead : {0, 5000}) {
                // A long ASCII start puts the first telling byte, and the sample, far into the file.
                const QString text = QString(asciiLead, u'a') + legacyText(rng, script, 600);
                const QByteArray bytes = encoded(text, encoding, bom);
                QVERIFY(!bytes.isEmpty());
                const QString path = writeFile(dir, bytes);
                QVERIFY2(sameAsReference(path, bytes, key), qPrintable(QStringLiteral("chunk %1, lead %2").arg(chunk).arg(asciiLead)));
            }
        }
    }

    // Bytes that no encoding decodes and UTF-8 that is nearly right: a stray byte, a cut
    // character, an ISO-2022 shift in text that is otherwise ASCII.
    void escapedBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("keyWord");
        const QByteArray utf8 = QString(u"gr\u00f6\u00dfe \u65e5\u672c kw\r\n"_qs).toUtf8().repeated(300);
        QTest::newRow("stray byte in UTF-8") << utf8 + "\xff kw " + utf8 << "kw";
        QTest::newRow("stray byte, non-ASCII keyword") << utf8 + "\xff" + utf8 << u"\u00f6\u00df"_qs;
        QTest::newRow("cut character at the end") << utf8 + "kw \xe6\x97" << "kw";
        QTest::newRow("ISO-2022 shift in ASCII") << QByteArray("kw line\r\n").repeated(200) + "\x1b$B$3$s\x1b(B kw\n" << "kw";
        // 4095 bytes before it: the ESC ends a chunk of 16, 4096 or 4 MiB and its '$' begins the next.
        QTest::newRow("one shift cut after its ESC") << QByteArray("kw ").repeated(1365) + "\x1b$B$3$s" << "kw";
        QTest::newRow("ESC without a shift") << QByteArray("kw \x1b[0m\n").repeated(300) << "kw";
        QTest::newRow("binary") << QByteArray("\0\x01\xfe kw\xff\r", 8).repeated(500) << "kw";
    }
    void escapedBytes()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, keyWord);
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        for (const qint64 chunk : {qint64(16), qint64(31), qint64(1000), qint64(4096), qint64(4 * 1024 * 1024)}) {
            const ChunkSize chunkSize(chunk);
            for (const int compare : {0, 1}) {
                const SearchKey key(keyWord, compare);
                QVERIFY(!scanText(CTextFile::decode(bytes), key).empty());
                QVERIFY2(sameAsReference(path, bytes, key), qPrintable(QStringLiteral("chunk %1").arg(chunk)));
            }
        }
    }

    // Occurrences far into a line longer than a line text holds get a stretch of the line
    // that shows them (the same in every scan); occurrences that one stretch shows share it.
    void hitFarIntoLongLine_data()
    {
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<QString>("unit");
        QTest::newRow("UTF-8 bytes") << QByteArray("UTF-8") << "abcd";
        QTest::newRow("UTF-8 pairs") << QByteArray("UTF-8") << u"\U0001F600"_qs;
        QTest::newRow("UTF-8 mixed") << QByteArray("UTF-8") << u"\U0001F600x\u65e5"_qs;
        QTest::newRow("UTF-16 pairs") << QByteArray("UTF-16LE") << u"\U0001F600y"_qs;
        QTest::newRow("Latin-1") << QByteArray("ISO-8859-1") << u"caf\u00e9"_qs;
    }
    void hitFarIntoLongLine()
    {
        QFETCH(QByteArray, encoding);
        QFETCH(QString, unit);
        const ChunkSize chunkSize(64 * 1024);
        const QString needle = "NEEDLE";
        QString line;
        while (line.size() < 200000) {
            const qsizetype before = line.size();
            line += unit;
            for (const qsizetype at : {qsizetype(100000), qsizetype(100500), qsizetype(180000)}) {
                if (before < at && line.size() >= at)
                    line += needle;
            }
        }
        const QString text = "first NEEDLE\r\n" + line + "\nlast";
        const QByteArray bytes = encoded(text, encoding, encoding.startsWith("UTF-16"));
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        const SearchKey key(needle, 0);
        const std::vector<Hit> hits = scanFile(path, key);
        QCOMPARE(describe(hits), describe(scanText(CTextFile::decode(bytes), key)));
        QCOMPARE(hits.size(), size_t(4));
        for (size_t k = 1; k < 4; ++k) {
            QVERIFY2(hits[k].lineText.contains(needle), qPrintable(QString::number(k)));
            // The last stretch runs to the line's end.
            QVERIFY(k == 3 ? hits[k].lineText.endsWith(line.right(40)) : hits[k].lineText.size() >= LineText::MaxChars - 1);
            QVERIFY(!hits[k].lineText.front().isLowSurrogate() && !hits[k].lineText.back().isHighSurrogate());
            QCOMPARE(hits[k].column, hits[k].position - 14); // true columns of the whole line
        }
        QCOMPARE(hits[2].lineText.constData(), hits[1].lineText.constData()); // one stretch shows both
        QVERIFY(hits[3].lineText != hits[1].lineText);
    }

#ifdef Q_OS_LINUX
    // Files of procfs, whose size says 0 (Windows has no such files).

    // One that never ends: each step reads a bounded piece, and the memory the scan holds
    // stays bounded.
    void endlessFile()
    {
        const QString path = QStringLiteral("/proc/self/pagemap");
        QVERIFY(QFile::exists(path));
        for (const SearchKey &key : {SearchKey("kw", 0), SearchKey(u"\u00e9"_qs, 1)}) {
            FileScanner scanner(path, key);
            HitBatch hits;
            QElapsedTimer timer;
            qint64 longest = 0;
            qint64 mostHeld = 0;
            for (int k = 0; k < 60; ++k) {
                timer.start();
                QVERIFY(scanner.step(hits));
                longest = std::max(longest, timer.elapsed());
                mostHeld = std::max(mostHeld, scanner.bytesHeld());
                hits.clear();
            }
            QVERIFY2(longest < 100, qPrintable(QStringLiteral("a step took %1 ms").arg(longest)));
            QVERIFY2(mostHeld < 64 * 1024 * 1024, qPrintable(QStringLiteral("held %1 bytes").arg(mostHeld)));
            QVERIFY(mostHeld > 0);
        }
    }

    // One that holds text: it is read to its end.
    void sizeZeroFile()
    {
        // The command line of this very program, with NUL bytes between its arguments.
        const QString path = QStringLiteral("/proc/self/cmdline");
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const SearchKey key("filescanner", 0);
        QVERIFY(!scanText(CTextFile::decode(bytes), key).empty());
        QVERIFY(sameAsReference(path, bytes, key));
        // Read in one piece, not a byte at a time as its size would suggest.
        FileScanner scanner(path, key);
        HitBatch hits;
        int steps = 1;
        while (scanner.step(hits))
            ++steps;
        QVERIFY2(steps <= 4, qPrintable(QStringLiteral("%1 steps for %2 bytes").arg(steps).arg(bytes.size())));
    }
#endif

#ifdef Q_OS_WIN
    // A file another program holds open is read as far as that program's sharing lets
    // anyone read it: only a handle that shares no reading keeps it out, and then the scan
    // ends at once with no occurrence. Held for writing, it is read as the writer left it.
    void heldByAnotherHandle_data()
    {
        QTest::addColumn<quint32>("access");
        QTest::addColumn<quint32>("share");
        QTest::addColumn<bool>("searched");
        const quint32 all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
        QTest::newRow("locked: no sharing") << quint32(GENERIC_READ) << quint32(0) << false;
        QTest::newRow("locked for writing") << quint32(GENERIC_WRITE) << quint32(0) << false;
        QTest::newRow("writing, sharing reads and writes")
            << quint32(GENERIC_WRITE) << quint32(FILE_SHARE_READ | FILE_SHARE_WRITE) << true;
        QTest::newRow("writing, sharing reads only") << quint32(GENERIC_WRITE) << quint32(FILE_SHARE_READ) << true;
        QTest::newRow("reading, refusing writers") << quint32(GENERIC_READ) << quint32(FILE_SHARE_READ) << true;
        QTest::newRow("to be deleted, sharing all") << quint32(DELETE) << all << true;
    }
    void heldByAnotherHandle()
    {
        QFETCH(quint32, access);
        QFETCH(quint32, share);
        QFETCH(bool, searched);
        QTemporaryDir dir;
        QByteArray bytes = "a kw\r\nkw b";
        const QString path = writeFile(dir, bytes);
        WinFiles::HeldFile held(path, access, share);
        QVERIFY(held.isOpen());
        if (access & GENERIC_WRITE) {
            QVERIFY(held.append("\nc kw"));
            bytes += "\nc kw";
        }
        const SearchKey key("kw", 0);
        bool readOk = !searched;
        const std::vector<Hit> hits = scanFile(path, key, &readOk);
        QCOMPARE(readOk, searched);
        QCOMPARE(describe(hits), searched ? describe(scanText(CTextFile::decode(bytes), key)) : QStringList());
    }

    // A path past MAX_PATH, in each of the scan's ways: bytes searched whole, text decoded in
    // pieces, and chunks read ahead on a thread of their own.
    void pathLongerThanMaxPath_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qint64>("chunk");
        QTest::newRow("UTF-8, one read") << QByteArray("x kw\nkw") << qint64(4 << 20);
        QTest::newRow("UTF-16, in pieces") << encoded("x kw\r\nkw y", "UTF-16LE", true) << qint64(16);
        QTest::newRow("UTF-8, read ahead") << QByteArray("ab kw\n").repeated(400) << qint64(64);
    }
    void pathLongerThanMaxPath()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qint64, chunk);
        const ChunkSize chunkSize(chunk);
        QTemporaryDir dir;
        const WinFiles::DeepFile deep(dir.path(), bytes);
        const QString path = deep.path();
        QVERIFY(path.size() > MAX_PATH);
        const SearchKey key("kw", 0);
        bool readOk = false;
        QCOMPARE(describe(scanFile(path, key, &readOk)), describe(scanText(CTextFile::decode(bytes), key)));
        QVERIFY(readOk);
    }

    // A device or a pipe is never read: a read of one would wait or never end.
    void notAFileOnDisk_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("the NUL device") << "nul";
        QTest::newRow("a pipe no one writes to") << "pipe";
    }
    void notAFileOnDisk()
    {
        QFETCH(QString, kind);
        WinFiles::IdlePipe pipe(QStringLiteral("ktr-filescanner-%1").arg(::GetCurrentProcessId()));
        QVERIFY(pipe.isOpen());
        const QString path = kind == "pipe" ? pipe.path() : QStringLiteral("\\\\.\\NUL");
        bool readOk = true;
        QVERIFY(scanFile(path, SearchKey("kw", 0), &readOk).empty());
        QVERIFY(!readOk);
    }
#endif

    void unreadable_data()
    {
        QTest::addColumn<QString>("relative");
        QTest::newRow("missing") << "missing.txt";
        QTest::newRow("a folder") << ".";
    }
    void unreadable()
    {
        QFETCH(QString, relative);
        QTemporaryDir dir;
        bool readOk = true;
        QVERIFY(scanFile(dir.filePath(relative), SearchKey("kw", 0), &readOk).empty());
        QVERIFY(!readOk);
    }
};

QTEST_GUILESS_MAIN(TestFileScanner)
#include "tst_filescanner.moc"
