// Inputs too big to hold: a 2 GiB sparse file, one line of 200 MB with 10,000 occurrences,
// big files in every kind of encoding, and big files cut short or grown while they are
// searched. The search must finish with the right occurrences and without its memory growing
// with the file.

#include "FaultFiles.h"
#include "SearchRecorder.h"

#include <CTextFile.h>
#include <SearchKey.h>
#include <TextScanner.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <climits>

using FaultFiles::putFile;

class tst_faults_big : public QObject
{
    Q_OBJECT

private slots:
    void sparse2GiB();
    void hugeLine();
    void longLineStretches_data();
    void longLineStretches();
    void bigFileEveryEncoding_data();
    void bigFileEveryEncoding();
    void bigFileCutWhileSearched_data();
    void bigFileCutWhileSearched();
};

namespace {

constexpr qint64 MiB = 1024 * 1024;

// Peak resident memory above what the process held before, in MiB.
class MemoryWatch
{
public:
    MemoryWatch()
    {
        FaultFiles::resetPeakRss();
        m_base = FaultFiles::peakRssMiB();
    }
    qint64 grownMiB() const { return FaultFiles::peakRssMiB() - m_base; }

private:
    qint64 m_base = 0;
};

QByteArray encoded(const QString &text, const QByteArray &encoding, bool bom)
{
    TextFormat format;
    format.encoding = encoding;
    format.bom = bom;
    return CTextFile::encode(text, format);
}

QString describe(const SearchRecorder::Hit &hit)
{
    return QStringLiteral("%1 %2 %3 |%4|").arg(hit.selY).arg(hit.selX).arg(hit.position).arg(hit.line);
}

// What the plain algorithm reports for a file: its whole text decoded, then searched.
QStringList plainHits(const QString &path, const QString &keyWord, int compare)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable")};
    TextScanner scanner(CTextFile::decode(file.readAll()), SearchKey(keyWord, compare));
    QStringList out;
    for (Hit hit; scanner.next(hit);)
        out << describe({int(hit.line), int(hit.column), int(hit.position), hit.lineText, QString()});
    return out;
}

} // namespace

// 2 GiB of NUL bytes (a hole: it costs no disk), then a short line with the keyword.
// Positions and columns beyond 2^31 - 1 are reported as 2^31 - 1.
void tst_faults_big::sparse2GiB()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("sparse.bin"));
    const qint64 hole = 2 * 1024 * MiB;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(hole));
        QVERIFY(file.seek(hole));
        QVERIFY(file.write("\nkw\n") == 4);
    }

    MemoryWatch memory;
    SearchRecorder recorder;
    QCOMPARE(recorder.run(tmp.path(), QStringLiteral("*.bin"), QStringLiteral("kw")), 0);
    const qint64 grown = memory.grownMiB();
    qInfo("2 GiB sparse file: %lld occurrence(s), memory grew by %lld MiB", qlonglong(recorder.hits.size()),
          qlonglong(grown));
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.hits.size(), 1);
    const SearchRecorder::Hit &hit = recorder.hits.first();
    QCOMPARE(hit.selY, 1);
    QCOMPARE(hit.selX, 1);
    QCOMPARE(hit.position, INT_MAX); // 2^31 + 2, saturated
    QCOMPARE(hit.line, QStringLiteral("kw"));
    // Holding the file would take 2 GiB as bytes and 4 GiB as text.
    QVERIFY2(grown < 1024, qPrintable(QStringLiteral("memory grew by %1 MiB").arg(grown)));
}

// One line of 200,000,000 characters holding "needle" 10,000 times, 20,000 characters apart.
void tst_faults_big::hugeLine()
{
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("line.txt"));
    const int hits = 10000;
    const int stride = 20000;
    {
        QByteArray block(stride - 6, 'x');
        block += "needle";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int k = 0; k < hits; ++k)
            QVERIFY(file.write(block) == stride);
    }

    MemoryWatch memory;
    SearchRecorder recorder;
    QCOMPARE(recorder.run(tmp.path(), QStringLiteral("*.txt"), QStringLiteral("needle")), 0);
    const qint64 grown = memory.grownMiB();
    qInfo("200 MB line: %lld occurrences, memory grew by %lld MiB", qlonglong(recorder.hits.size()),
          qlonglong(grown));
    QCOMPARE(recorder.ends, 1);
    QCOMPARE(recorder.hits.size(), hits);
    for (int k = 0; k < hits; ++k) {
        const SearchRecorder::Hit &hit = recorder.hits[k];
        const int position = k * stride + stride - 5;
        if (hit.selY != 0 || hit.selX != position || hit.position != position)
            QFAIL(qPrintable(QStringLiteral("occurrence %1: line %2 column %3 position %4, want 0 %5 %5")
                                 .arg(k).arg(hit.selY).arg(hit.selX).arg(hit.position).arg(position)));
        // The line's text may be cut short, but it is the line's own beginning.
        if (hit.line.isEmpty() || hit.line.size() > 8 * MiB || hit.line.count(u'x') != hit.line.size()
            - 6 * hit.line.count(QStringLiteral("needle")))
            QFAIL(qPrintable(QStringLiteral("occurrence %1: line text of %2 characters").arg(k).arg(hit.line.size())));
    }
    // The line as text is 400 MB, and the hits' stretches of it (three hits to a stretch of
    // 65,536 characters) about as much; a copy per occurrence would be three times that.
    QVERIFY2(grown < 1024, qPrintable(QStringLiteral("memory grew by %1 MiB").arg(grown)));
}

void tst_faults_big::longLineStretches_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::newRow("sequential") << false;
    QTest::newRow("look-ahead") << true;
}

// Hits far into one line of 200,000 characters, through the whole engine: each row's text is a
// stretch of the line that holds its own hit, as the plain algorithm gives it.
void tst_faults_big::longLineStretches()
{
    QFETCH(bool, lookAhead);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("line.txt"));
    QByteArray line(200000, 'x');
    for (int at : {100, 100000, 100500, 190000})
        line.replace(at, 6, "needle");
    QVERIFY(putFile(path, line + '\n'));
    const QStringList expected = plainHits(path, QStringLiteral("needle"), 0);
    QCOMPARE(expected.size(), 4);

    SearchRecorder recorder;
    recorder.setLookAhead(lookAhead);
    QCOMPARE(recorder.run(tmp.path(), QStringLiteral("*.txt"), QStringLiteral("needle")), 0);
    QStringList actual;
    for (const SearchRecorder::Hit &hit : recorder.hits) {
        actual << describe(hit);
        QVERIFY2(hit.line.contains(QStringLiteral("needle")), qPrintable(QString::number(hit.selX)));
    }
    QCOMPARE(actual, expected);
}

void tst_faults_big::bigFileEveryEncoding_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("compare");
    const QString japanese = u"\u3053\u308c\u306f\u65e5\u672c\u8a9e\u306e\u6587\u7ae0\u3067\u3059 NEEDLE\r\n"_qs;
    QTest::newRow("UTF-8, non-ASCII keyword, case ignored")
        << QByteArray("UTF-8") << false << u"Die Gr\u00f6\u00dfe GR\u00d6\u1e9eE\n"_qs << u"gr\u00f6\u00dfe\n"_qs
        << u"gr\u00f6\u00dfe"_qs << 1;
    QTest::newRow("UTF-8, one KELVIN SIGN at the end")
        << QByteArray("UTF-8") << false << u"a desk, a DESK\n"_qs << u"DES\u212a desk\n"_qs << "desk" << 1;
    QTest::newRow("UTF-16 with BOM") << QByteArray("UTF-16LE") << true << japanese << japanese << "NEEDLE" << 0;
    QTest::newRow("Shift_JIS, Japanese keyword")
        << QByteArray("Shift_JIS") << false << japanese << japanese << u"\u65e5\u672c\u8a9e"_qs << 0;
    QTest::newRow("Shift_JIS, ASCII keyword") << QByteArray("Shift_JIS") << false << japanese << japanese << "NEEDLE" << 0;
    QTest::newRow("Latin-1, case ignored")
        << QByteArray("ISO-8859-1") << false << u"un caf\u00e9, Caf\u00e9 cr\u00e8me\r\n"_qs << u"CAF\u00c9\r\n"_qs
        << u"CAF\u00c9"_qs << 1;
}

// A 70 MiB file in each encoding: its text, then a hole of NUL bytes (sparse), then text
// again. Every occurrence of the whole file is reported, with the values of its decoded text.
void tst_faults_big::bigFileEveryEncoding()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QFETCH(QString, keyWord);
    QFETCH(int, compare);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("big.txt"));
    // More text first than the encoding's sample takes, so the hole does not decide it.
    const QByteArray first = encoded(head.repeated(int(128 * 1024 / head.size()) + 1), encoding, bom);
    const QByteArray last = encoded(tail.repeated(20), encoding, false);
    QVERIFY(!first.isEmpty() && !last.isEmpty());
    const qint64 hole = 70 * MiB;
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(first) == first.size());
        QVERIFY(file.seek(first.size() + hole));
        QVERIFY(file.write(last) == last.size());
    }
    const QStringList expected = plainHits(path, keyWord, compare);
    QVERIFY(expected.size() > 20);

    MemoryWatch memory;
    SearchRecorder recorder;
    QCOMPARE(recorder.run(tmp.path(), QStringLiteral("*.txt"), keyWord, compare), 0);
    qInfo("%s: %lld occurrences, memory grew by %lld MiB", QTest::currentDataTag(),
          qlonglong(recorder.hits.size()), qlonglong(memory.grownMiB()));
    QStringList actual;
    for (const SearchRecorder::Hit &hit : recorder.hits)
        actual << describe(hit);
    QCOMPARE(actual.size(), expected.size());
    QCOMPARE(actual, expected);
}

void tst_faults_big::bigFileCutWhileSearched_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::addColumn<bool>("grow");
    QTest::newRow("sequential, truncated to 0") << false << false;
    QTest::newRow("look-ahead, truncated to 0") << true << false;
    QTest::newRow("sequential, doubled") << false << true;
    QTest::newRow("look-ahead, doubled") << true << true;
}

// A 64 MiB file is cut to nothing (or doubled) from the handler of its first occurrence,
// while the search is inside it. Reading it by mapping would die of SIGBUS here; the search
// goes on with what it read, and reports only occurrences of the file as it was read.
void tst_faults_big::bigFileCutWhileSearched()
{
    QFETCH(bool, lookAhead);
    QFETCH(bool, grow);
    QTemporaryDir tmp;
    const QString path = tmp.filePath(QStringLiteral("big.txt"));
    const QByteArray line = "kw " + QByteArray(61, '.') + '\n'; // 65 bytes
    const int lines = int(64 * MiB / line.size());
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write(line.repeated(lines)) == qint64(line.size()) * lines);
    }
    QVERIFY(putFile(tmp.filePath(QStringLiteral("z.txt")), "kw\n"));

    SearchRecorder recorder;
    recorder.setLookAhead(lookAhead);
    bool changed = false;
    recorder.onHit = [&](const SearchRecorder::Hit &) {
        if (changed)
            return;
        changed = true;
        QFile file(path);
        if (grow) {
            if (file.open(QIODevice::Append))
                file.write(line.repeated(lines));
        } else {
            file.resize(0);
        }
    };
    QCOMPARE(recorder.run(tmp.path(), QStringLiteral("*.txt"), QStringLiteral("kw")), 0);
    QVERIFY(changed);
    QCOMPARE(recorder.ends, 1);
    const QList<SearchRecorder::Hit> big = recorder.hitsIn(path);
    QVERIFY(!big.isEmpty());
    // What was read before the change, and no more than the file ever held.
    QVERIFY(big.size() <= (grow ? 2 * lines : lines));
    for (qsizetype k = 0; k < big.size(); ++k) {
        if (big[k].selY != k || big[k].selX != 1 || big[k].position != k * line.size() + 1)
            QFAIL(qPrintable(QStringLiteral("occurrence %1 at line %2 column %3 position %4")
                                 .arg(k).arg(big[k].selY).arg(big[k].selX).arg(big[k].position)));
    }
    QCOMPARE(recorder.hitsIn(tmp.filePath(QStringLiteral("z.txt"))).size(), 1);
}

QTEST_GUILESS_MAIN(tst_faults_big)
#include "tst_faults_big.moc"
