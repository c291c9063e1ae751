#include "CTextFile.h"
#include "EditedTextEncoder.h"
#include "TextDecoder.h"
#include "TextSpanDiff.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// What a read in encoding leaves of bytes, made with the decoder alone (no detection).
TextSnapshot snapshotOf(const QByteArray &bytes, const QByteArray &encoding, qsizetype bomLength = 0)
{
    TextSnapshot s;
    s.bytes = bytes;
    s.textStart = bomLength;
    s.format.encoding = encoding;
    s.format.bom = bomLength > 0;
    TextDecoder(encoding).decode(QByteArrayView(bytes).sliced(bomLength), true, s.text, &s.offsets);
    for (qint64 &at : s.offsets)
        at += bomLength;
    return s;
}

QString changesText(const std::vector<TextSpanDiff::Change> &changes)
{
    QStringList parts;
    for (const TextSpanDiff::Change &c : changes)
        parts << QStringLiteral("[%1,%2)>[%3,%4)").arg(c.originalStart).arg(c.originalEnd)
                     .arg(c.editedStart).arg(c.editedEnd);
    return parts.join(u' ');
}

bool isLineStart(QStringView text, qsizetype at)
{
    return at == 0 || at == text.size() || text[at - 1] == u'\n'
        || (text[at - 1] == u'\r' && text[at] != u'\n');
}

// The changes are ordered, apart, equal text lies between them, and together with the
// original they give the edited text.
bool consistent(QStringView original, QStringView edited,
                const std::vector<TextSpanDiff::Change> &changes, bool wholeLines)
{
    QString rebuilt;
    qsizetype o = 0, e = 0;
    for (const TextSpanDiff::Change &c : changes) {
        if (c.originalStart < o || c.editedStart < e || c.originalEnd < c.originalStart
            || c.editedEnd < c.editedStart || c.originalStart - o != c.editedStart - e
            || original.sliced(o, c.originalStart - o) != edited.sliced(e, c.editedStart - e))
            return false;
        if (wholeLines
            && !(isLineStart(original, c.originalStart) && isLineStart(edited, c.editedStart)
                 && isLineStart(original, c.originalEnd) && isLineStart(edited, c.editedEnd)))
            return false;
        rebuilt += original.sliced(o, c.originalStart - o);
        rebuilt += edited.sliced(c.editedStart, c.editedEnd - c.editedStart);
        o = c.originalEnd;
        e = c.editedEnd;
    }
    rebuilt += original.sliced(o);
    return original.size() - o == edited.size() - e && rebuilt == edited;
}

} // namespace

class TestEditedTextEncoder : public QObject
{
    Q_OBJECT

private slots:
    void diffFindsEachChange_data();
    void diffFindsEachChange();
    void diffOfRandomEditsRebuildsTheText();
    void diffOfUnrelatedHugeTextsIsOneChange();

    void unchangedAndEditedSaves_data();
    void unchangedAndEditedSaves();
    void separateEditsKeepTheBytesBetween();
    void statefulEncodingReencodesWholeLines();
    void bytesThatWouldReadDifferentlyAreRefused();
    void otherFormatEncodesTheWholeText();
    void writeRenewsTheSnapshot();
};

void TestEditedTextEncoder::diffFindsEachChange_data()
{
    QTest::addColumn<QString>("original");
    QTest::addColumn<QString>("edited");
    QTest::addColumn<bool>("wholeLines");
    QTest::addColumn<QString>("changes");

    QTest::newRow("equal") << u"abc\ndef\n"_qs << u"abc\ndef\n"_qs << false << QString();
    QTest::newRow("one character") << u"abc\ndef\nghi\n"_qs << u"abc\ndXf\nghi\n"_qs << false
                                   << u"[5,6)>[5,6)"_qs;
    // Without the line diff this would be one change from the first edit to the second.
    QTest::newRow("two lines apart") << u"a1\nb\nc\nd\ne2\n"_qs << u"aX\nb\nc\nd\neY\n"_qs
                                     << false << u"[1,2)>[1,2) [10,11)>[10,11)"_qs;
    QTest::newRow("line inserted, another removed")
        << u"a\nb\nc\nd\n"_qs << u"a\nX\nb\nc\n"_qs << false << u"[2,2)>[2,4) [5,7)>[7,7)"_qs;
    QTest::newRow("two edits in one line")
        << u"k\none two three\nk\n"_qs << u"k\nONE two THREE\nk\n"_qs << false
        << u"[2,15)>[2,15)"_qs;
    QTest::newRow("everything") << u"abc"_qs << u"xyz"_qs << false << u"[0,3)>[0,3)"_qs;
    QTest::newRow("from nothing") << QString() << u"new\n"_qs << false << u"[0,0)>[0,4)"_qs;
    QTest::newRow("to nothing") << u"old\n"_qs << QString() << false << u"[0,4)>[0,0)"_qs;
    QTest::newRow("whole lines, LF") << u"ab\ncd\nef\n"_qs << u"ab\ncX\nef\n"_qs << true
                                     << u"[3,6)>[3,6)"_qs;
    QTest::newRow("whole lines, CR LF kept together")
        << u"ab\r\ncd\r\nef\r\n"_qs << u"ab\r\ncd\nef\r\n"_qs << true << u"[4,8)>[4,7)"_qs;
    QTest::newRow("whole lines, last line without end")
        << u"ab\ncd"_qs << u"ab\ncde"_qs << true << u"[3,5)>[3,6)"_qs;
    QTest::newRow("whole lines, two apart")
        << u"a1\nb\nc\nd\ne2\n"_qs << u"aX\nb\nc\nd\neY\n"_qs << true
        << u"[0,3)>[0,3) [9,12)>[9,12)"_qs;
}

void TestEditedTextEncoder::diffFindsEachChange()
{
    QFETCH(QString, original);
    QFETCH(QString, edited);
    QFETCH(bool, wholeLines);
    QFETCH(QString, changes);
    const std::vector<TextSpanDiff::Change> found = TextSpanDiff(original, edited, wholeLines).changes();
    QCOMPARE(changesText(found), changes);
    QVERIFY(consistent(original, edited, found, wholeLines));
}

void TestEditedTextEncoder::diffOfRandomEditsRebuildsTheText()
{
    QRandomGenerator random(20261220);
    const QString alphabet = u"ab\n\r x"_qs;
    for (int round = 0; round < 400; ++round) {
        QString original;
        const int length = int(random.bounded(200));
        for (int i = 0; i < length; ++i)
            original += alphabet[random.bounded(int(alphabet.size()))];
        QString edited = original;
        const int edits = int(random.bounded(6));
        for (int i = 0; i < edits; ++i) {
            const int at = int(random.bounded(int(edited.size()) + 1));
            const int removed = int(random.bounded(qMin<int>(4, int(edited.size()) - at) + 1));
            QString inserted;
            for (int j = int(random.bounded(4)); j > 0; --j)
                inserted += alphabet[random.bounded(int(alphabet.size()))];
            edited.replace(at, removed, inserted);
        }
        for (bool wholeLines : {false, true}) {
            const auto changes = TextSpanDiff(original, edited, wholeLines).changes();
            QVERIFY2(consistent(original, edited, changes, wholeLines),
                     qPrintable(QStringLiteral("round %1: %2").arg(round).arg(changesText(changes))));
            QCOMPARE(changes.empty(), original == edited);
        }
    }

    // Edits scattered over a viewer-sized text stay apart, each its own change.
    QString original;
    for (int i = 0; i < 4000; ++i)
        original += QStringLiteral("line %1\n").arg(i);
    QString edited = original;
    for (int i = 39; i >= 0; --i)
        edited.insert(edited.indexOf(QStringLiteral("line %1\n").arg(i * 100 + 7)), u'#');
    const auto changes = TextSpanDiff(original, edited, false).changes();
    QCOMPARE(changes.size(), size_t(40));
    QVERIFY(consistent(original, edited, changes, false));
}

void TestEditedTextEncoder::diffOfUnrelatedHugeTextsIsOneChange()
{
    // Far more changed lines than the diff takes on: it gives up at once with one change,
    // where the full diff of 400,000 changed lines would take minutes.
    QString original, edited;
    for (int i = 0; i < 200000; ++i) {
        original += QStringLiteral("a%1\n").arg(i);
        edited += QStringLiteral("b%1\n").arg(i);
    }
    edited += u"end\n"_qs;
    const auto changes = TextSpanDiff(original, edited, false).changes();
    QCOMPARE(changes.size(), size_t(1));
    QVERIFY(consistent(original, edited, changes, false));
}

// Saving unchanged gives the bytes back; changing one word changes only the word's bytes,
// though encoding the whole text would change others (duplicate forms, escaped bytes).
void TestEditedTextEncoder::unchangedAndEditedSaves_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("bomLength");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QByteArray>("replacementBytes");
    QTest::addColumn<bool>("wholeDiffers");

    // ≒ 纊 Ⅰ in their NEC and IBM forms, whose canonical forms are 81E0, FA5C, 8754.
    QTest::newRow("Shift_JIS, NEC and IBM rows")
        << QByteArray("Shift_JIS") << 0 << hex("93fa967b8cea20879020") << hex("20ed40fa4a0d0a8790")
        << u"テスト"_qs << hex("836583588367") << true;
    // JIS X 0212's tilde, whose canonical form is A1C1.
    QTest::newRow("EUC-JP, JIS X 0212 tilde")
        << QByteArray("EUC-JP") << 0 << hex("c6fccbdc8fa2b720") << hex("0a8fa2b7")
        << u"漢字"_qs << hex("b4c1bbfa") << true;
    QTest::newRow("GBK, euro sign") << QByteArray("GBK") << 0 << hex("d6d0cec48020") << hex("2080")
                                    << u"中文"_qs << hex("d6d0cec4") << false;
    QTest::newRow("UTF-8, stray and cut bytes")
        << QByteArray("UTF-8") << 0 << QByteArray("caf\xe9 ") << QByteArray(" na\xc3\xafve \xe3\x81")
        << u"Wört"_qs << QByteArray("W\xc3\xb6rt") << false;
    QTest::newRow("UTF-8 with BOM") << QByteArray("UTF-8") << 3 << QByteArray("\xef\xbb\xbfx ")
                                    << QByteArray("\n") << u"😀"_qs << QByteArray("\xf0\x9f\x98\x80")
                                    << false;
    QTest::newRow("UTF-16LE with BOM, odd last byte")
        << QByteArray("UTF-16LE") << 2 << QByteArray("\xff\xfe" "a\0 \0", 6)
        << QByteArray("\n\0x", 3) << u"😀"_qs << QByteArray("\x3d\xd8\x00\xde", 4) << false;
    QTest::newRow("windows-1251") << QByteArray("windows-1251") << 0 << hex("cff0e8e2e5f220")
                                  << hex("20ece8f0") << u"Мир"_qs << hex("cce8f0") << false;
    QTest::newRow("Big5") << QByteArray("Big5") << 0 << hex("a4a4a4e520") << hex("0d0a")
                          << u"測試"_qs << hex("b4fab8d5") << false;
    QTest::newRow("EUC-KR") << QByteArray("EUC-KR") << 0 << hex("c7d1b1b9beee20") << hex("0a")
                            << u"시험"_qs << hex("bdc3c7e8") << false;
}

void TestEditedTextEncoder::unchangedAndEditedSaves()
{
    QFETCH(QByteArray, encoding);
    QFETCH(int, bomLength);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QString, replacement);
    QFETCH(QByteArray, replacementBytes);
    QFETCH(bool, wholeDiffers);
    const bool utf16 = encoding == "UTF-16LE";
    const QByteArray word = utf16 ? QByteArray("w\0o\0r\0d\0", 8) : QByteArray("word");
    const QByteArray bytes = before + word + after;
    const TextSnapshot original = snapshotOf(bytes, encoding, bomLength);
    QVERIFY(original.text.contains(u"word"_qs));
    const EditedTextEncoder encoder(original.format);
    if (wholeDiffers)
        QVERIFY(CTextFile::encode(original.text, original.format) != bytes);

    const std::optional<TextSnapshot> same = encoder.encode(original.text, &original);
    QVERIFY(same);
    QCOMPARE(same->bytes, bytes);

    const QString edited = QString(original.text).replace(u"word"_qs, replacement);
    const std::optional<TextSnapshot> changed = encoder.encode(edited, &original);
    QVERIFY(changed);
    QCOMPARE(changed->bytes.toHex(' '), (before + replacementBytes + after).toHex(' '));
    QCOMPARE(changed->text, edited);
    QCOMPARE(changed->textStart, qsizetype(bomLength));
    QCOMPARE(changed->offsets, snapshotOf(changed->bytes, encoding, bomLength).offsets);
}

void TestEditedTextEncoder::separateEditsKeepTheBytesBetween()
{
    // Two words changed, lines apart, with a second-form character and a stray byte between
    // them and around them.
    const QByteArray first = hex("93fa967b8cea20") + "one\r\n";
    const QByteArray between = hex("fa4a0d0a8365834c83588367") + "\r\n\x80\r\n" + hex("ed400d0a");
    const QByteArray last = "two " + hex("8790") + "\r\n";
    const QByteArray bytes = first + between + last;
    const TextSnapshot original = snapshotOf(bytes, "Shift_JIS");
    QString edited = original.text;
    edited.replace(u"one"_qs, u"ONE!"_qs).replace(u"two"_qs, u"2"_qs);

    const std::optional<TextSnapshot> written = EditedTextEncoder(original.format).encode(edited, &original);

    QVERIFY(written);
    QByteArray expected = bytes;
    expected.replace("one", "ONE!").replace("two", "2");
    QCOMPARE(written->bytes.toHex(' '), expected.toHex(' '));
}

void TestEditedTextEncoder::statefulEncodingReencodesWholeLines()
{
    // ISO-2022-JP: a line written with a needless shift to JIS-Roman, a line of kanji, a line
    // with a kanji run inside. Only the edited line is encoded anew; the others keep their
    // bytes, shifts included, though an encoder would write them otherwise.
    const QByteArray roman = "\x1b(Jplain\x1b(B\n";
    const QByteArray kanji = hex("1b2442467c4b5c386c1b2842") + "\n";
    const QByteArray mixed = "ab " + hex("1b244234413b7a1b2842") + " cd\n";
    const QByteArray bytes = roman + kanji + mixed + roman;
    const TextSnapshot original = snapshotOf(bytes, "ISO-2022-JP");
    QCOMPARE(original.text, u"plain\n日本語\nab 漢字 cd\nplain\n"_qs);
    const EditedTextEncoder encoder(original.format);

    const std::optional<TextSnapshot> same = encoder.encode(original.text, &original);
    QVERIFY(same);
    QCOMPARE(same->bytes, bytes);

    // A character inside the kanji run changes: its whole line is written by the encoder.
    const std::optional<TextSnapshot> inKanji =
        encoder.encode(u"plain\n日本語\nab 漢語 cd\nplain\n"_qs, &original);
    QVERIFY(inKanji);
    QCOMPARE(inKanji->bytes.toHex(' '),
             (roman + kanji + "ab " + hex("1b24423441386c1b2842") + " cd\n" + roman).toHex(' '));

    // A kanji typed into the first line, an ASCII word into the second.
    const QString edited = u"plain日\nX日本語\nab 漢字 cd\nplain\n"_qs;
    const std::optional<TextSnapshot> twoLines = encoder.encode(edited, &original);
    QVERIFY(twoLines);
    QCOMPARE(twoLines->text, edited);
    QVERIFY(twoLines->bytes.endsWith(mixed + roman));
    QCOMPARE(twoLines->bytes, CTextFile::encode(u"plain日\nX日本語\n"_qs, original.format) + mixed + roman);
}

void TestEditedTextEncoder::bytesThatWouldReadDifferentlyAreRefused()
{
    // A lone Shift_JIS lead byte kept as an escape, then the line end after it deleted and a
    // letter typed: the byte and the letter would read as one kanji, so no bytes hold the text.
    const TextSnapshot original = snapshotOf(QByteArray("ab\x82\n"), "Shift_JIS");
    QCOMPARE(original.text.size(), 4);
    QVERIFY(TextEscape::isEscape(original.text[2].unicode()));
    QString edited = original.text;
    edited.replace(3, 1, u"A"_qs);

    QVERIFY(!EditedTextEncoder(original.format).encode(edited, &original));
    // With the line end kept, the byte stays as it was.
    edited = original.text + u"A"_qs;
    const std::optional<TextSnapshot> written = EditedTextEncoder(original.format).encode(edited, &original);
    QVERIFY(written);
    QCOMPARE(written->bytes, QByteArray("ab\x82\nA"));
}

void TestEditedTextEncoder::otherFormatEncodesTheWholeText()
{
    const TextSnapshot original = snapshotOf(hex("93fa967b8cea0a"), "Shift_JIS");
    TextFormat utf8 = original.format;
    utf8.encoding = "UTF-8";
    const QString edited = original.text + u"😀"_qs;

    QVERIFY(!EditedTextEncoder(original.format).encode(edited, &original));
    const std::optional<TextSnapshot> written = EditedTextEncoder(utf8).encode(edited, &original);
    QVERIFY(written);
    QCOMPARE(written->bytes, edited.toUtf8());
    QCOMPARE(written->format.encoding, QByteArray("UTF-8"));
}

void TestEditedTextEncoder::writeRenewsTheSnapshot()
{
    // Through CTextFile: the snapshot of the read serves the first save, and the save's own
    // snapshot the next, so a second edit keeps the bytes of both the original and the first.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sjis.txt"));
    const QByteArray bytes =
        hex("8ce1947982cd944c82c582a082e9814296bc914f82cd82dc82be96b382a281420d0a"
            "82c782b182c590b682ea82bd82a982c682f182c68ca9939682aa82c282a982ca81420d0a"
            "fa4a20776f72640d0a"
            "8ce1947982cd82b182b182c58e6e82df82c4906c8ad482c682a282a482e082cc82f08ca982bd81420d0a");
    {
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        QCOMPARE(out.write(bytes), bytes.size());
    }
    CTextFile file;
    file.setKeepSnapshot(true);
    file.setPath(path);
    QString text;
    QVERIFY(file.ReadText(text));
    QCOMPARE(file.format().encoding, QByteArray("Shift_JIS"));
    QVERIFY(file.snapshot());

    text.replace(u"word"_qs, u"WORD"_qs);
    QCOMPARE(file.write(text, file.format()), CTextFile::WriteStatus::Written);
    text.replace(u"吾輩"_qs, u"我輩"_qs);
    QCOMPARE(file.write(text, file.format()), CTextFile::WriteStatus::Written);

    QFile in(path);
    QVERIFY(in.open(QIODevice::ReadOnly));
    const QByteArray expected = QByteArray(bytes).replace("word", "WORD").replace(hex("8ce19479"), hex("89e49479"));
    QCOMPARE(in.readAll().toHex(' '), expected.toHex(' '));
    QCOMPARE(file.snapshot()->bytes, expected);
    QCOMPARE(file.snapshot()->text, text);
    QCOMPARE(file.snapshot()->offsets, snapshotOf(expected, "Shift_JIS").offsets);
}

QTEST_GUILESS_MAIN(TestEditedTextEncoder)
#include "tst_editedtextencoder.moc"
