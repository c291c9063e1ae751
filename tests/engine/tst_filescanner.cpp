#include "CTextFile.h"
#include "FileScanner.h"
#include "Hit.h"
#include "HitBatch.h"
#include "SearchKey.h"
#include "TextScanner.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

// The file scan, which searches raw bytes where it can and reads files in chunks, against the
// plain search of the decoded text: both must give the same occurrences with the same values.
namespace {

QStringList describe(const std::vector<Hit> &hits)
{
    QStringList out;
    for (const Hit &h : hits)
        out << QStringLiteral("%1 %2 %3 |%4|").arg(h.line).arg(h.column).arg(h.position).arg(h.lineText);
    return out;
}

std::vector<Hit> scanFile(const QString &path, const SearchKey &key, bool *readOk = nullptr)
{
    FileScanner scanner(path, key);
    HitBatch batch;
    std::vector<Hit> hits;
    Hit previous;
    for (bool more = true; more;) {
        more = scanner.step(batch);
        for (Hit &hit : batch.toHits(previous))
            hits.push_back(std::move(hit));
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

} // namespace

class TestFileScanner : public QObject
{
    Q_OBJECT

private slots:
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

    // One line longer than a line text holds: every occurrence on it carries the same cut
    // text, also when the line's start has long left the chunk being searched.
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
            QCOMPARE(hits[k].lineText.constData(), hits[0].lineText.constData()); // shared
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

    // A file that is not UTF-8 and too large to decode whole is searched as ISO-8859-1.
    void largeLegacyFile()
    {
        const ChunkSize chunkSize(1000);
        FileScanner::setMaxDecodedBytes(4096);
        QByteArray bytes;
        for (int k = 0; k < 2000; ++k)
            bytes += (k % 3 == 0) ? "caf\xe9 kw\r\n" : "line\n";
        QTemporaryDir dir;
        const QString path = writeFile(dir, bytes);
        const QStringList latin1 = describe(scanText(QString::fromLatin1(bytes), SearchKey("kw", 0)));
        QCOMPARE(describe(scanFile(path, SearchKey("kw", 0))), latin1);
        QCOMPARE(describe(scanFile(path, SearchKey("KW", 1))), latin1);
        QCOMPARE(describe(scanFile(path, SearchKey(u"\u00e9 k"_qs, 0))).size(), latin1.size());
        QVERIFY(scanFile(path, SearchKey(u"\u65e5"_qs, 0)).empty());
        FileScanner::setMaxDecodedBytes(64 * 1024 * 1024);
    }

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
