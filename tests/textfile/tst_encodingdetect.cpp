// EncodingDetector on real translated text, re-encoded with ICU into each legacy encoding and
// cut to sizes from a few lines to a full sample; the characters with two byte forms; ISO-2022
// shifts; samples too short or too even to be sure of.

#include "EncodingDetector.h"

#include <QFile>
#include <QString>
#include <QTest>

#include <unicode/ucnv.h>

#include <random>

namespace {

// The samples are stored as UTF-8. A missing file ends the whole program through qFatal, so no
// test goes on with an empty text.
QString sampleText(const char *language)
{
    // The directory is joined to the pattern while compiling, so KTR_SAMPLES_DIR has to be defined
    // as a string literal.
    QFile file(QStringLiteral(KTR_SAMPLES_DIR "/%1.txt").arg(QLatin1String(language)));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// text in encoding; characters the encoding lacks are left out.
QByteArray encode(QStringView text, const char *encoding)
{
    // ICU functions do nothing once status holds a failure, so the calls below share one status
    // and a single check after closing covers them all.
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    // ICU's default is to write a substitution character. Those bytes would not belong to the real
    // text and could sway the detector, so unmappable characters are skipped instead.
    ucnv_setFromUCallBack(converter, UCNV_FROM_U_CALLBACK_SKIP, nullptr, nullptr, nullptr, &status);
    // The room is a generous estimate, not a proven bound: escape sequences in ISO-2022-JP come on
    // top of the characters. A result that does not fit sets an overflow error and ends in qFatal
    // below, never in a silently cut sample.
    QByteArray bytes(text.size() * 4 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_fromUChars(converter, bytes.data(), int32_t(bytes.size()),
                                           reinterpret_cast<const UChar *>(text.data()), int32_t(text.size()), &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        qFatal("cannot encode in %s: %s", encoding, u_errorName(status));
    bytes.resize(length);
    return bytes;
}

// bytes in encoding, with U+FFFD for what does not decode.
QString decode(const QByteArray &bytes, const char *encoding)
{
    // With no callback set, ICU puts U+FFFD for malformed bytes and goes on, so a wrong encoding
    // still gives a text that can be compared.
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    QString text(bytes.size() + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()), int32_t(text.size()),
                                         bytes.constData(), int32_t(bytes.size()), &status);
    ucnv_close(converter);
    // Unlike encode(), this does not abort: an encoding name ICU cannot open yields a message that
    // differs from the true text, and the comparison in the caller fails for that row alone.
    if (U_FAILURE(status))
        return QStringLiteral("(%1 does not decode)").arg(QLatin1String(encoding));
    text.resize(length);
    return text;
}

// As much of text (repeated as needed) as fits in size bytes of encoding, cut between characters.
QByteArray encodedPrefix(const QString &text, const char *encoding, qsizetype size)
{
    // Once the text is long enough, a binary search finds the cut. Each probe encodes the prefix
    // from the start, so the shift back to ASCII that ends an ISO-2022-JP text counts towards the
    // size.
    QString long_ = text;
    // The added space takes a byte itself, so the loop ends even if the encoding lacks every
    // character of text.
    while (encode(long_, encoding).size() < size)
        long_ += u' ' + text;
    qsizetype low = 0, high = long_.size(); // encode(first low) fits; first high does not
    while (high - low > 1) {
        qsizetype mid = (low + high) / 2;
        // A cut before a low surrogate would split a pair, so it moves back to the start of the
        // pair.
        if (mid < long_.size() && long_[mid].isLowSurrogate())
            --mid;
        // Stepping back can land on low, which would repeat the same range forever. The cut then
        // goes past the pair: with low 4, high 7 and a pair at 4 and 5, mid is 5, goes back to 4,
        // then on to 6. With high 6 no cut is left between the two, and the loop stops.
        if (mid <= low) {
            mid = (low + high) / 2 + 1;
            if (mid >= high)
                break;
        }
        (encode(QStringView(long_).first(mid), encoding).size() <= size ? low : high) = mid;
    }
    return encode(QStringView(long_).first(low), encoding);
}

// Where the guess reads bytes as the true encoding does; names the two on failure.
void verifyReadsAs(const QByteArray &bytes, const EncodingDetector::Guess &guess, const char *truth)
{
    // A failure here returns from this helper only; the calling test goes on with its next
    // statement.
    QVERIFY2(!guess.encoding.isEmpty(), "no encoding guessed");
    // The texts are compared, not the names, so a superset or a sibling code page passes as long
    // as it reads these bytes alike, such as GB18030 for GBK text.
    if (decode(bytes, guess.encoding.constData()) != decode(bytes, truth))
        QFAIL(qPrintable(QStringLiteral("read as %1, written in %2").arg(QLatin1String(guess.encoding), QLatin1String(truth))));
}

} // namespace

// Qt Test pairs each slot with the one of the same name plus _data and runs it once per row. Most
// tests ask only that the guess reads the bytes correctly; duplicateForms also demands the exact
// name, and unsureWhenShortOrClose looks at nothing but the sure flag.
class tst_EncodingDetect : public QObject
{
    Q_OBJECT

private slots:
    void readsRealText_data();
    void readsRealText();
    void duplicateForms_data();
    void duplicateForms();
    void fewLegacyLinesInAscii_data();
    void fewLegacyLinesInAscii();
    void iso2022Shifts_data();
    void iso2022Shifts();
    void unsureWhenShortOrClose_data();
    void unsureWhenShortOrClose();
};

void tst_EncodingDetect::readsRealText_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<int>("size");

    struct Case
    {
        const char *language;
        const char *encoding;
    };
    const Case multiByte[] = {
        {"ja", "Shift_JIS"}, {"ja", "EUC-JP"}, {"ja", "ISO-2022-JP"}, {"zh_CN", "GB18030"}, {"zh_CN", "GBK"},
        {"zh_TW", "Big5"}, {"ko", "EUC-KR"},
    };
    const Case singleByte[] = {
        {"ru", "windows-1251"}, {"uk", "windows-1251"}, {"ru", "KOI8-R"}, {"uk", "KOI8-U"}, {"ru", "ISO-8859-5"},
        {"pl", "windows-1250"}, {"cs", "windows-1250"}, {"pl", "ISO-8859-2"}, {"cs", "ISO-8859-2"},
        {"de", "windows-1252"}, {"fr", "windows-1252"}, {"de", "ISO-8859-1"}, {"fr", "ISO-8859-15"},
        {"el", "windows-1253"}, {"el", "ISO-8859-7"}, {"tr", "windows-1254"}, {"tr", "ISO-8859-9"},
        {"he", "windows-1255"}, {"he", "ISO-8859-8"}, {"ar", "windows-1256"}, {"lt", "windows-1257"},
        {"lt", "ISO-8859-13"}, {"vi", "windows-1258"},
    };
    const int sizes[] = {64, 128, 256, 1024, 4096, 65536};
    // One row per size from smallest up: 7 multi-byte cases at 6 sizes and 23 single-byte cases at
    // 5 make 157 rows.
    auto add = [&sizes](const Case &c, int smallest) {
        for (const int size : sizes) {
            if (size >= smallest) {
                QTest::addRow("%s %s %d", c.language, c.encoding, size)
                    << QString::fromLatin1(c.language) << QByteArray(c.encoding) << size;
            }
        }
    };
    for (const Case &c : multiByte)
        add(c, 64);
    for (const Case &c : singleByte)
        add(c, 128);
}

void tst_EncodingDetect::readsRealText()
{
    QFETCH(QString, language);
    QFETCH(QByteArray, encoding);
    QFETCH(int, size);

    const QByteArray bytes = encodedPrefix(sampleText(language.toLatin1().constData()), encoding.constData(), size);
    // Guards the test itself: a prefix far below the wanted size would not test that size. For 64
    // the sample must exceed 48 bytes.
    QVERIFY(bytes.size() > size * 3 / 4);
    const EncodingDetector::Guess guess = EncodingDetector::detect(bytes);
    verifyReadsAs(bytes, guess, encoding.constData());
    // Below 1024 bytes the guess must be right but may be unsure, so a failure here concerns the
    // confidence, not the choice.
    if (size >= 1024)
        QVERIFY2(guess.sure, "a guess from a long sample is sure");
}

void tst_EncodingDetect::duplicateForms_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QByteArray>("character");
    QTest::addColumn<QString>("decoded");
    QTest::addColumn<int>("size");

    // The bytes are copied up to the first NUL, so a case cannot contain a zero byte.
    struct Case
    {
        const char *name;
        const char *encoding;
        const char *language;
        const char *bytes;
        const char16_t *decoded;
    };
    const Case cases[] = {
        {"NEC row 13", "Shift_JIS", "ja", "\x87\x90", u"\u2252"},
        {"NEC-selected IBM", "Shift_JIS", "ja", "\xED\x40", u"\u7E8A"},
        {"IBM roman numeral", "Shift_JIS", "ja", "\xFA\x4A", u"\u2160"},
        {"IBM not sign", "Shift_JIS", "ja", "\xFA\x54", u"\uFFE2"},
        {"JIS X 0212 tilde", "EUC-JP", "ja", "\x8F\xA2\xB7", u"\uFF5E"},
        {"GBK euro", "GBK", "zh_CN", "\x80", u"\u20AC"},
    };
    for (const Case &c : cases) {
        for (const int size : {64, 3000}) {
            QTest::addRow("%s %d", c.name, size) << QByteArray(c.encoding) << QString::fromLatin1(c.language)
                                                 << QByteArray(c.bytes) << QString::fromUtf16(c.decoded) << size;
        }
    }
}

// One character of a row that has a second code elsewhere in the encoding, amid text.
void tst_EncodingDetect::duplicateForms()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, language);
    QFETCH(QByteArray, character);
    QFETCH(QString, decoded);
    QFETCH(int, size);

    const QString text = sampleText(language.toLatin1().constData());
    // encodedPrefix() cuts between characters, so the special one stands on a character boundary
    // and cannot pair with a neighbour's byte. At size 64 each half has at most 32 bytes.
    const QByteArray half = encodedPrefix(text, encoding.constData(), size / 2);
    const QByteArray bytes = half + character + half;
    const EncodingDetector::Guess guess = EncodingDetector::detect(bytes);
    // Stricter than verifyReadsAs(): a related encoding is not accepted here, even if it reads the
    // text alike.
    QCOMPARE(guess.encoding, encoding);
    QCOMPARE(decode(bytes, guess.encoding.constData()), decode(half, encoding.constData()) + decoded
                                                            + decode(half, encoding.constData()));
    // Certainty is required at the small size too, where readsRealText() leaves it open.
    QVERIFY(guess.sure);
}

void tst_EncodingDetect::fewLegacyLinesInAscii_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("comment");

    QTest::newRow("Shift_JIS") << QByteArray("Shift_JIS") << QStringLiteral("// 初期化する");
    QTest::newRow("EUC-JP") << QByteArray("EUC-JP") << QStringLiteral("// 初期化する");
    // Half-width katakana take one byte each in Shift_JIS, so this row has none of the usual
    // two-byte pairs.
    QTest::newRow("half-width katakana") << QByteArray("Shift_JIS") << QStringLiteral("// ｴﾗｰ ﾒｯｾｰｼﾞ ｦ ﾋｮｳｼﾞ ｽﾙ");
    QTest::newRow("GB18030") << QByteArray("GB18030") << QStringLiteral("// 初始化缓冲区");
    QTest::newRow("Big5") << QByteArray("Big5") << QStringLiteral("// 初始化緩衝區");
    QTest::newRow("EUC-KR") << QByteArray("EUC-KR") << QStringLiteral("// 버퍼를 초기화한다");
    QTest::newRow("windows-1251") << QByteArray("windows-1251") << QStringLiteral("// Инициализация буфера");
    QTest::newRow("windows-1252") << QByteArray("windows-1252") << QStringLiteral("// Crème brûlée à la française");
    // Signs that other code pages have letters for: ą, Š, ľ must not take their place.
    QTest::newRow("Latin-1 signs") << QByteArray("windows-1252")
                                   << QStringLiteral("/* Copyright © 2005. Range 25 °C ± 0.5 °, in 10 µs */");
    // These signs lie in 80 to 9F, where ISO-8859-1 has control codes, so reading the bytes as
    // that would fail.
    QTest::newRow("typographic quotes") << QByteArray("windows-1252")
                                        << QStringLiteral("// He said “hello” – it’s fine…");
}

// A source file of ASCII lines with one short comment: the sample starts at the comment's line.
void tst_EncodingDetect::fewLegacyLinesInAscii()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, comment);

    // Everything after the first line is ASCII, so the few bytes of the comment decide alone:
    // 初期化する is 10 bytes in Shift_JIS amid 50 lines of code. Certainty is not asked for.
    QString text = comment + u'\n';
    for (int i = 0; i < 50; ++i)
        text += QStringLiteral("    buffer[%1] = compute(%1, state);\n").arg(i);
    const QByteArray bytes = encode(text, encoding.constData());
    verifyReadsAs(bytes, EncodingDetector::detect(bytes), encoding.constData());
}

void tst_EncodingDetect::iso2022Shifts_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");

    QTest::newRow("Japanese words in ASCII text")
        << encode(u"The file 設定ファイル holds the options; see 説明 below.\n", "ISO-2022-JP") << QByteArray("ISO-2022-JP");
    // Between the shifts to Roman and back, byte 5C is a yen sign; in ASCII it is a backslash.
    QTest::newRow("JIS X 0201 Roman shift")
        << QByteArray("price \x1B(J\\100\x1B(B and \x1B$B$3$s$K$A$O\x1B(B\n") << QByteArray("ISO-2022-JP");
    // A terminal's "select ASCII" in a Latin-1 log is no ISO-2022-JP text.
    QTest::newRow("ESC ( B in windows-1252 text")
        << encode(u"\x1B(B\x1B[0mLe fichier a été créé à côté de l'ancien.\x1B(B déjà vu, élève, château\n", "windows-1252")
        << QByteArray("windows-1252");
}

void tst_EncodingDetect::iso2022Shifts()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);

    const EncodingDetector::Guess guess = EncodingDetector::detect(bytes);
    verifyReadsAs(bytes, guess, encoding.constData());
    // An escape sequence that really switches the character set settles the matter, so certainty
    // is required; the windows-1252 row only has to read correctly.
    if (encoding == "ISO-2022-JP")
        QVERIFY(guess.sure);
}

void tst_EncodingDetect::unsureWhenShortOrClose_data()
{
    QTest::addColumn<QByteArray>("bytes");

    // é, ù, й, Ι...: one letter does not tell the code page.
    QTest::newRow("one accented letter") << QByteArray("caf\xE9 au lait");
    QTest::newRow("two letters") << QByteArray("\xCF\xF0");
    QTest::newRow("one Russian word") << QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2");
    // windows-1250 and ISO-8859-2 differ here only in its last letter: š or ą.
    QTest::newRow("one letter apart") << QByteArray("p\xF8\xEDli\xB9");
    // Bytes without NUL that are no text: every code page reads them as some letters.
    std::mt19937 random(9);
    // The seed is fixed, so a failure can be repeated with the same standard library. At 4000
    // bytes the sample is longer than those readsRealText() must be sure of, so length alone must
    // not bring certainty.
    QByteArray noise;
    for (int i = 0; i < 4000; ++i)
        noise += char(std::uniform_int_distribution<int>(1, 255)(random));
    QTest::newRow("random bytes") << noise;
}

void tst_EncodingDetect::unsureWhenShortOrClose()
{
    QFETCH(QByteArray, bytes);

    // Which encoding is guessed does not matter here.
    QVERIFY(!EncodingDetector::detect(bytes).sure);
}

// The tests need no window system, so only a core application is created. The moc include has to
// follow the class, since its Q_OBJECT is in this source file.
QTEST_GUILESS_MAIN(tst_EncodingDetect)
#include "tst_encodingdetect.moc"
