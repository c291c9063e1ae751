/*
 * Checks, with Qt Test, how byte sequences become text and go back to bytes or files. Table rows
 * hold bytes and the text expected of them; the tests decode them whole through CTextFile or in
 * pieces through TextDecoder, and encode the result with the TextFormat that came out of decoding,
 * so each direction checks the other. The file tests put known bytes into a temporary folder, read
 * them with ReadText, which sets the format WriteText then uses, and compare what is on disk
 * afterwards. Tests share constants and helpers but no state. Cases that need denied permissions
 * or process limits run their check in a forked child, whose only answer is its exit code.
 */
#include "CTextFile.h"
#include "EncodingChoice.h"
#include "RegularFile.h"
#include "TextCodec.h"
#include "TextDecoder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstring>
#include <functional>
#include <memory>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#else
#include "FaultFiles.h"
#include "WalkFixtures.h"

#include <qt_windows.h>

#include <string>
#endif

namespace {

// Turns a string of hex digits into bytes, two digits to a byte: "fffe41" gives the three bytes FF
// FE 41. Adjacent literals are joined by the compiler first, so long dumps can be split over lines
// at any digit.
QByteArray hex(const char *digits)
{
    return QByteArray::fromHex(digits);
}

// A QString of every code unit of a literal, NULs and unpaired surrogates included.
template <qsizetype N>
QString u16(const char16_t (&units)[N])
{
    // The array bound N counts the terminating NUL, hence N - 1. Passing a length instead of
    // searching for the terminator keeps inner NULs: u"a\0b\n" has N = 5 and gives four units.
    return QString(reinterpret_cast<const QChar *>(units), N - 1);
}

// Reads the file afresh through QFile, not through the class under test. The marker text returned
// when opening fails keeps an unreadable file from comparing equal to an empty one.
QByteArray contentOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Replaces the file's content with exactly these bytes; no text mode is used, so line ends stay as
// given. The file is closed on return, which makes the bytes visible to the next reader. A failed
// check leaves this helper only: the test is marked as failed but the caller runs on.
void putFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

#ifdef Q_OS_UNIX
// Permission bits of the file, following links. The mask drops the file type, so a regular file of
// st_mode 0100640 gives 0640. A failed stat gives 0, which equals none of the modes the tests
// expect.
mode_t modeOf(const QString &path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Runs check in a child process, so that what it changes in the process stays there.
bool inChildProcess(const std::function<bool()> &check)
{
    // The child leaves through _exit, so no destructors or exit handlers run in it. With a normal
    // exit path its copies of the caller's objects could clean up too, and a QTemporaryDir would
    // delete the folder the parent still uses. The check's result travels as the exit code, 0 for
    // true; a failure recorded by Qt Test macros inside the child would not reach the parent.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(check() ? 0 : 1);
    // A failed fork, a failed wait and a child killed by a signal all count as false, so a crash
    // inside the check cannot pass as success.
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs check as an ordinary user. As root, in a child process that has given up root (user and
// group "nobody"), so the kernel's own permission checks apply; as another user, directly.
bool asOrdinaryUser(const std::function<bool()> &check)
{
    // Without root there is nothing to give up, and the check runs in this very process. Callers
    // therefore choose file modes that give the same answer to the owner and to a stranger.
    if (::geteuid() != 0)
        return check();
    return inChildProcess([&] {
        // The order matters: the groups and the group id must go while the process is still root,
        // since after setuid it may no longer change them. Each step must succeed before the next,
        // so the check cannot run with root's rights left over.
        return ::setgroups(0, nullptr) == 0 && ::setgid(65534) == 0 && ::setuid(65534) == 0
            && check();
    });
}
#else
// Path in the form the Win32 calls below take: backslashes and UTF-16. The string is a temporary
// at the call sites, alive until the end of the full expression that uses its c_str().
std::wstring wide(const QString &path)
{
    return QDir::toNativeSeparators(path).toStdWString();
}

bool isReadOnly(const QString &path)
{
    // INVALID_FILE_ATTRIBUTES has every bit set, the read-only bit among them. Without the first
    // test a missing file would be reported as read-only.
    const DWORD attributes = GetFileAttributesW(wide(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY);
}

// A file held open by another handle, as another program would hold it, sharing what share
// allows; closed when the object ends.
class OpenElsewhere
{
public:
    // OPEN_EXISTING makes a missing file an error instead of creating one. The handle asks for
    // reading and writing, so another program can open the file only if share allows its access
    // and its own share mode allows writing.
    OpenElsewhere(const QString &path, DWORD share)
        : m_handle(CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, not as null, so that is the value to
    // test before closing.
    ~OpenElsewhere()
    {
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
    }
    // The object owns its handle; a copy would close the same handle a second time.
    OpenElsewhere(const OpenElsewhere &) = delete;
    OpenElsewhere &operator=(const OpenElsewhere &) = delete;
    // The constructor cannot report failure, so a test asks here before relying on the lock;
    // otherwise a file that is not held would be tested as if it were.
    bool ok() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle;
};
#endif

// A symbolic link at link to target (QFile::link makes a shortcut on Windows; under Wine the
// fixture makes the link on the Unix side). False where the user may make none.
bool makeSymlink(const QString &target, const QString &link)
{
#ifdef Q_OS_UNIX
    return QFile::link(target, link);
#else
    // Windows distinguishes links to files from links to folders, hence the last argument. It is
    // taken from the target as it is now: a target that does not exist counts as a file. Note the
    // order, link before target, the reverse of QFile::link.
    return WalkFixtures::makeLink(link, target, QFileInfo(target).isDir());
#endif
}

// Asks about the entry itself and does not follow it, so a test can tell a link that is still
// there from a regular file that has taken its place.
bool isSymlink(const QString &path)
{
#ifdef Q_OS_UNIX
    return QFileInfo(path).isSymLink();
#else
    return FaultFiles::isSymlink(path);
#endif
}

// A Japanese text of a few sentences (public domain), long enough for reliable detection.
const char16_t kJapanese[] =
    u"吾輩は猫である。名前はまだ無い。\r\nどこで生れたかとんと見当がつかぬ。\r\n"
    u"何でも薄暗いじめじめした所でニャーニャー泣いていた事だけは記憶している。\r\n"
    u"吾輩はここで始めて人間というものを見た。\r\n";

// kJapanese in Shift_JIS, CR LF (0d0a) kept at each line end. 猫 is 944c here, the pair
// writeRoundTrip looks for and replaces.
const char kJapaneseShiftJisCrLf[] =
    "8ce1947982cd944c82c582a082e9814296bc914f82cd82dc82be96b382a281420d0a82c782b182c590b682ea82bd82a9"
    "82c682f182c68ca9939682aa82c282a982ca81420d0a89bd82c582e0949688c382a282b682df82b682df82b582bd8f8a"
    "82c5836a8383815b836a8383815b8b8382a282c482a282bd8e9682be82af82cd8b4c89af82b582c482a282e981420d0a"
    "8ce1947982cd82b182b182c58e6e82df82c4906c8ad482c682a282a482e082cc82f08ca982bd81420d0a";

// The same sentences in EUC-JP with a bare 0a at each line end, so the text to expect is
// japaneseLf() and not kJapanese. 猫 is c7ad here.
const char kJapaneseEucJpLf[] =
    "b8e3c7daa4cfc7ada4c7a4a2a4eba1a3ccbec1b0a4cfa4dea4c0ccb5a4a4a1a30aa4c9a4b3a4c7c0b8a4eca4bfa4aba4"
    "c8a4f3a4c8b8abc5f6a4aca4c4a4aba4cca1a30ab2bfa4c7a4e2c7f6b0c5a4a4a4b8a4e1a4b8a4e1a4b7a4bfbdeaa4c7"
    "a5cba5e3a1bca5cba5e3a1bcb5e3a4a4a4c6a4a4a4bfbbf6a4c0a4b1a4cfb5adb2b1a4b7a4c6a4a4a4eba1a30ab8e3c7"
    "daa4cfa4b3a4b3a4c7bbcfa4e1a4c6bfcdb4d6a4c8a4a4a4a6a4e2a4cea4f2b8aba4bfa1a30a";

// kJapanese with LF line ends, what the EUC-JP bytes above must decode to.
QString japaneseLf()
{
    return u16(kJapanese).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// What one run of the decoder gives. offsets has one entry for each UTF-16 unit of text, the index
// in the input where the bytes of its character begin; escaped is the number of bytes that did not
// decode.
struct Decoded
{
    QString text;
    std::vector<qint64> offsets;
    qint64 escaped = 0;
};

// bytes decoded in pieces of the given sizes (the rest in a last piece).
Decoded decodeInPieces(const QByteArray &encoding, const QByteArray &bytes,
                       const QList<qsizetype> &sizes)
{
    // A new decoder for each call, so no shift state or held-back byte leaks from one run into the
    // next. Text and offsets are appended piece by piece to the same result.
    TextDecoder decoder(encoding);
    Decoded result;
    qsizetype at = 0;
    for (qsizetype size : sizes) {
        // A size larger than what is left is cut down, so callers may pass random sizes whose sum
        // exceeds the input. With 10 bytes and sizes {4, 100} the pieces are 4 and 6 bytes,
        // followed by an empty last one.
        size = qMin(size, bytes.size() - at);
        decoder.decode(QByteArrayView(bytes).sliced(at, size), false, result.text,
                       &result.offsets);
        at += size;
    }
    // The last call carries true, which tells the decoder that no more bytes follow; an incomplete
    // character held back until now then has to come out as escapes. It is made even when nothing
    // is left, since the end must be announced in any case.
    decoder.decode(QByteArrayView(bytes).sliced(at), true, result.text, &result.offsets);
    result.escaped = decoder.escapedBytes();
    return result;
}

// text written in format gives exactly bytes.
void checkEncodesTo(const QString &text, const TextFormat &format, const QByteArray &bytes)
{
    // ok starts as false, so encode has to set it. The bytes are compared as hex, which makes a
    // mismatch readable in the log. As in the other helpers, a failure here returns to the caller,
    // which goes on.
    bool ok = false;
    QCOMPARE(CTextFile::encode(text, format, &ok).toHex(), bytes.toHex());
    QVERIFY(ok);
}

// The escape units of text (the low half of a pair is none).
qsizetype escapesIn(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A low surrogate that completes a pair can have the same value as an escape. In D800
        // DC00, which is U+10000, the DC00 is skipped with its high half; a DC00 standing alone is
        // counted.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else
            count += TextEscape::isEscape(text[i].unicode());
    }
    return count;
}

// Sample sentences for the encoding tables below. Each is written with characters its encodings
// can hold, because the tests first encode it and demand success; a character outside that set
// would fail the row before any decoding is checked.
const char16_t kChinese[] = u"春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。\n";
const char16_t kTraditional[] = u"春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。\n";
const char16_t kKorean[] = u"대한민국은 민주공화국이다. 모든 권력은 국민으로부터 나온다.\n";
const char16_t kRussian[] = u"Все люди рождаются свободными и равными. Ёлка, ЁЖ.\n";
// The letters ґ, є, і and ї exist in KOI8-U but not in KOI8-R, so this text tells the two apart.
const char16_t kUkrainian[] = u"Усі люди народжуються вільними; ґанок, Ґ, їжак, є.\n";
const char16_t kGreek[] = u"Όλοι οι άνθρωποι γεννιούνται ελεύθεροι και ίσοι.\n";
const char16_t kCzech[] = u"Příliš žluťoučký kůň úpěl ďábelské ódy.\n";
// The euro sign has a byte in windows-1252 and none in ISO-8859-1, which is why the ISO-8859-1
// rows use a text of their own.
const char16_t kGerman[] = u"Größe, Maß, Übel, café, naïve, €.\n";

} // namespace

// Qt Test calls the private slots in the order of their declaration. A slot whose name ends in
// _data fills the table for the slot of the same name without the suffix, which then runs once for
// each row. A slot inside an #ifdef needs its definition under the same condition. The class has
// no data members, so a test gets everything from its row and the folder it creates.
class TestTextFile : public QObject
{
    Q_OBJECT

private slots:
    void openRegularFile_data();
    void openRegularFile();
    void decoderPiecesEqualWhole_data();
    void decoderPiecesEqualWhole();
    void decodeFormats_data();
    void decodeFormats();
    void nearlyUtf8_data();
    void nearlyUtf8();
    void legacyEncodings_data();
    void legacyEncodings();
    void legacyTextAfterLongAsciiPart();
    void escapesEncodeBack_data();
    void escapesEncodeBack();
    void duplicateForms_data();
    void duplicateForms();
    void snapshotOfRead_data();
    void snapshotOfRead();
    void randomBytesRoundTrip_data();
    void randomBytesRoundTrip();
    void unencodable_data();
    void unencodable();
    void unknownEncoding();
    void readFails_data();
    void readFails();
#ifdef Q_OS_UNIX
    void readFailsForUnreadableFile();
#else
    void readWhileOpenElsewhere_data();
    void readWhileOpenElsewhere();
#endif
    void writeRoundTrip_data();
    void writeRoundTrip();
#ifdef Q_OS_UNIX
    void writeKeepsPermissions();
#else
    void writeKeepsAttributes_data();
    void writeKeepsAttributes();
#endif
    void writeThroughLink();
    void writeCreatesMissingFile();
    void unencodableWritesNothing();
    void writeFails_data();
    void writeFails();
#ifdef Q_OS_UNIX
    void writeFailsForOrdinaryUser_data();
    void writeFailsForOrdinaryUser();
    void writeFailsWhenDiskIsFull();
#endif
};

// Every encoding, decoded whole and in random pieces: the same text, offsets and escapes. The
// offsets of valid text are exact (each character's bytes decode to it alone), and bytes that
// do not decode are escapes wherever the pieces are cut.
void TestTextFile::decoderPiecesEqualWhole_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    // True where the meaning of a character's bytes depends on a shift sequence before them. Such
    // bytes cannot be decoded on their own, so the check character by character is left out.
    QTest::addColumn<bool>("stateful");

    // One text for the Unicode encodings, which can hold all of it: characters of different byte
    // lengths, two surrogate pairs and a U+FEFF between letters, which must stay a character
    // because it is not at the start.
    const QString all = u16(kJapanese) + u16(kChinese) + u16(kKorean) + u16(kRussian)
        + u16(kGreek) + u16(kGerman) + QStringLiteral("\U0001F600 \U00010000 a\uFEFFb\r\n");
    for (const char *e : {"UTF-8", "UTF-16LE", "UTF-16BE", "UTF-32LE", "UTF-32BE"})
        QTest::newRow(e) << QByteArray(e) << all << false;
    // U+00FF and U+0080 are the two ends of the upper half, bytes FF and 80. ISO-8859-1 gives
    // every byte the character of the same number, so both must decode without an escape.
    QTest::newRow("ISO-8859-1") << QByteArray("ISO-8859-1")
                                << QStringLiteral("Gr\u00F6\u00DFe caf\u00E9 \u00FF\u0080\n")
                                << false;
    // The extra characters suit each encoding: half-width kana take one byte in Shift_JIS and two
    // in EUC-JP, so rows mix forms of different length. GB18030 gets an emoji, which needs its
    // four-byte form.
    const struct
    {
        const char *encoding;
        QString text;
        bool stateful;
    } legacy[] = {
        {"Shift_JIS", u16(kJapanese) + QStringLiteral("ｱｲｳ ①Ⅰ\n"), false},
        {"windows-31j", u16(kJapanese) + QStringLiteral("ｱｲｳ ①Ⅰ\n"), false},
        {"EUC-JP", u16(kJapanese) + QStringLiteral("ｱｲｳ\n"), false},
        {"ISO-2022-JP", u16(kJapanese), true},
        {"GB18030", u16(kChinese) + QStringLiteral("\U0001F600 €\n"), false},
        {"Big5", u16(kTraditional), false},
        {"EUC-KR", u16(kKorean), false},
        {"windows-1250", u16(kCzech), false},
        {"windows-1251", u16(kRussian), false},
        {"windows-1252", u16(kGerman), false},
        {"windows-1253", u16(kGreek), false},
        {"KOI8-R", u16(kRussian), false},
        {"KOI8-U", u16(kUkrainian), false},
        {"ISO-8859-2", u16(kCzech), false},
        {"ISO-8859-5", u16(kRussian), false},
        {"ISO-8859-7", u16(kGreek), false},
    };
    // Short lines, so that the pieces given to ICU end at many places.
    for (const auto &row : legacy) {
        // Breaks the text after units 4, 9, 14 and so on. If that unit is the high half of a pair
        // the break is left out, since a line feed between the halves would make the text
        // impossible to encode.
        QString lines;
        for (qsizetype i = 0; i < row.text.size(); ++i) {
            lines += row.text[i];
            if (i % 5 == 4 && !row.text[i].isHighSurrogate())
                lines += QLatin1Char('\n');
        }
        QTest::newRow(row.encoding) << QByteArray(row.encoding) << lines << row.stateful;
    }
    // Lines longer than ICU's pieces are held back for: ICU then carries a cut character, and
    // the shift state of ISO-2022, from one call to the next.
    const QString longLine = u16(kJapanese).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    // Both line end characters were removed, so 700 repetitions form a single line with no place
    // to stop.
    QTest::newRow("Shift_JIS, one long line") << QByteArray("Shift_JIS") << longLine.repeated(700)
                                              << false;
    // The added "abc" forces a shift back to ASCII and into double-byte mode again in each
    // repetition, so the line is long and yet changes state many times.
    QTest::newRow("ISO-2022-JP, one long line")
        << QByteArray("ISO-2022-JP") << (longLine + QStringLiteral("abc")).repeated(700) << true;
}

void TestTextFile::decoderPiecesEqualWhole()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    QFETCH(bool, stateful);

    // Only the encoding is set; the other fields keep their defaults. TextDecoder gets the bytes
    // directly, with nothing in between to take a BOM off.
    TextFormat format;
    format.encoding = encoding;
    bool ok = false;
    const QByteArray valid = CTextFile::encode(text, format, &ok);
    QVERIFY(ok);

    // An empty list of sizes gives everything to the decoder in the one final call. This is the
    // reference the pieces are measured against.
    const Decoded whole = decodeInPieces(encoding, valid, {});
    QCOMPARE(whole.text, text);
    QCOMPARE(whole.escaped, 0);
    QCOMPARE(qsizetype(whole.offsets.size()), text.size());
    if (!stateful) {
        // Walks the text by characters, two units for a surrogate pair. A character's bytes run
        // from its offset to that of the next character, or to the end of the input for the last
        // one. In UTF-8 a text starting with 猫 and a space has offsets 0 and 3, so bytes 0 to 2
        // must decode to 猫 alone.
        for (qsizetype k = 0; k < text.size();) {
            const qsizetype length = text[k].isHighSurrogate() ? 2 : 1;
            const qint64 end = k + length < text.size() ? whole.offsets[size_t(k + length)]
                                                        : valid.size();
            const QByteArray own = valid.mid(whole.offsets[size_t(k)],
                                             end - whole.offsets[size_t(k)]);
            QCOMPARE(decodeInPieces(encoding, own, {}).text, text.mid(k, length));
            k += length;
        }
    }

    // Each seed gives one repeatable input. The seed and the bytes are in the failure message, so
    // a failing run can be repeated by itself.
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator rng(seed);
        // Every run starts from the valid bytes, so damage does not add up from seed to seed.
        QByteArray bytes = valid;
        // Bytes that do not belong: high bytes, and in some runs a cut at the end.
        const int bad = int(rng.bounded(4));
        // Inserts up to three bytes. The bound of size + 1 lets a byte land behind the last one as
        // well. Half of them are drawn from 80 to FF, which double-byte encodings treat as lead or
        // trail bytes, the rest from all 256 values.
        for (int i = 0; i < bad; ++i)
            bytes.insert(rng.bounded(bytes.size() + 1),
                         char(rng.bounded(2) ? 0x80 + rng.bounded(128) : rng.bounded(256)));
        // Every fifth seed loses one to three bytes at the end, which can cut the last character
        // or a closing shift sequence.
        if (seed % 5 == 0)
            bytes.chop(1 + rng.bounded(3));
        const Decoded reference = decodeInPieces(encoding, bytes, {});
        QList<qsizetype> sizes;
        // The upper bound depends on the seed: below 4000, below 40 or below 6 bytes, so cuts are
        // rare in some runs and fall inside most characters in others. Zero is possible and gives
        // an empty piece, which must change nothing. The sum may pass the end, since
        // decodeInPieces cuts the sizes down.
        for (qsizetype total = 0; total < bytes.size();) {
            sizes.append(rng.bounded(seed % 3 == 0 ? 4000 : seed % 3 == 1 ? 40 : 6));
            total += sizes.back();
        }
        const Decoded pieces = decodeInPieces(encoding, bytes, sizes);
        const QByteArray why = "seed " + QByteArray::number(seed) + ": " + bytes.toHex();
        QVERIFY2(pieces.text == reference.text, why.constData());
        QVERIFY2(pieces.offsets == reference.offsets, why.constData());
        QCOMPARE(pieces.escaped, reference.escaped);
        // In these encodings one escape unit stands for one undecoded byte, so counting the units
        // must give the decoder's own number. For UTF-16 and UTF-32 only the agreement between
        // pieces and whole is required.
        if (!encoding.startsWith("UTF-16") && !encoding.startsWith("UTF-32"))
            QCOMPARE(reference.escaped, escapesIn(reference.text));
        QCOMPARE(qsizetype(reference.offsets.size()), reference.text.size());
        // Equal neighbours are allowed, because both halves of a surrogate pair belong to one
        // character and so to one starting byte.
        QVERIFY(std::is_sorted(reference.offsets.begin(), reference.offsets.end()));
        // Each unit must begin at a byte that exists: an offset equal to the size would mean text
        // that came from no input.
        QVERIFY(reference.offsets.empty() || reference.offsets.back() < bytes.size());
        // Where nothing was inserted or cut off, the bytes are still the valid ones and must give
        // the original text.
        if (bad == 0 && seed % 5 != 0)
            QCOMPARE(reference.text, text);
    }
}

// Encoding, BOM, line end and text of files in the Unicode encodings and of bytes that are
// not valid in them; in every case the text (escapes too) encodes back to the same bytes.
void TestTextFile::decodeFormats_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding"); // empty: a legacy encoding, whichever is detected
    QTest::addColumn<bool>("bom");
    QTest::addColumn<QString>("text"); // null: not checked
    QTest::addColumn<QString>("lineEnd");

    // Characters of three, four, one and two bytes in UTF-8, with CR LF at both line ends. The BOM
    // rows below hold this same text, so they must all decode alike.
    const QString cat = QStringLiteral("猫 \U0001F600 é\r\nx\r\n");
    // QString("") is empty but not null, so the text of this row is compared; QString() would
    // switch the comparison off. Empty input and input without a line end are expected to report
    // LF.
    QTest::newRow("empty") << QByteArray() << QByteArray("UTF-8") << false << QString("") << "\n";
    QTest::newRow("ASCII, LF") << QByteArray("a\nb\n") << QByteArray("UTF-8") << false
                               << QString("a\nb\n") << "\n";
    QTest::newRow("UTF-8") << cat.toUtf8() << QByteArray("UTF-8") << false << cat << "\r\n";
    QTest::newRow("UTF-8 BOM") << "\xEF\xBB\xBF" + cat.toUtf8() << QByteArray("UTF-8") << true
                               << cat << "\r\n";
    // Only the first BOM is taken as a mark; the second one is text. The literal is split before
    // the letter because a \x escape swallows every hex digit after it, and "a" is one. The same
    // split appears wherever a to f or a digit follows an escape.
    QTest::newRow("UTF-8 BOM twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF" "a")
                                     << QByteArray("UTF-8") << true << u16(u"\uFEFFa") << "\n";
    // Two bytes a unit, low byte first: 2b73 is 猫 (U+732B) and 3dd800de is the pair D83D DE00, the
    // emoji.
    QTest::newRow("UTF-16LE BOM")
        << hex("fffe2b7320003dd800de2000e9000d000a0078000d000a00") << QByteArray("UTF-16LE")
        << true << cat << "\r\n";
    QTest::newRow("UTF-16BE BOM")
        << hex("feff732b0020d83dde00002000e9000d000a0078000d000a") << QByteArray("UTF-16BE")
        << true << cat << "\r\n";
    // Four bytes a character, low byte first. The emoji is the single value 00f60100 (U+1F600)
    // here, yet becomes two units in the text.
    QTest::newRow("UTF-32LE BOM")
        << hex("fffe00002b7300002000000000f60100200000"
               "00e90000000d0000000a000000780000000d0000000a000000")
        << QByteArray("UTF-32LE") << true << cat << "\r\n";
    QTest::newRow("UTF-32BE BOM")
        << hex("0000feff0000732b000000200001f60000000020"
               "000000e90000000d0000000a000000780000000d0000000a")
        << QByteArray("UTF-32BE") << true << cat << "\r\n";
    // The length is given because a QByteArray made from the bare literal would end at the NUL and
    // hold just "a".
    QTest::newRow("NUL in UTF-8 stays a character")
        << QByteArray("a\0b\n", 4) << QByteArray("UTF-8") << false << u16(u"a\0b\n")
        << "\n";
    QTest::newRow("ESC without an ISO-2022 shift stays UTF-8")
        << QByteArray("\x1B[1mbold\x1B[0m caf\xC3\xA9\n") << QByteArray("UTF-8") << false
        << QStringLiteral("\x1B[1mbold\x1B[0m café\n") << "\n";
    // ESC ( B is also the ISO-2022 sequence for ASCII, and ESC $ the start of one for double-byte
    // text, here without its end. The valid two-byte é has to outweigh both.
    QTest::newRow("terminal output: ESC ( B among UTF-8 stays UTF-8")
        << QByteArray("\x1B(B\x1B[m caf\xC3\xA9 \x1B$") << QByteArray("UTF-8") << false
        << QStringLiteral("\x1B(B\x1B[m café \x1B$") << "\n";
    QTest::newRow("a BOM inside UTF-8 is a character")
        << QByteArray("a\n\xEF\xBB\xBF" "b") << QByteArray("UTF-8") << false
        << u16(u"a\n\uFEFFb") << "\n";
    // The most frequent line end is reported. This text has two lone CR and one CR LF; the CR of a
    // CR LF pair is not counted as a lone one.
    QTest::newRow("lone CR") << QByteArray("a\rb\rc\r\nd") << QByteArray("UTF-8") << false
                             << QString("a\rb\rc\r\nd") << "\r";
    // One of each kind: at a tie CR LF is chosen.
    QTest::newRow("CR LF and LF tie") << QByteArray("a\r\nb\n") << QByteArray("UTF-8") << false
                                      << QString("a\r\nb\n") << "\r\n";
    // One CR LF against two lone LF. The LF inside the pair does not count twice, though the
    // result would be the same here.
    QTest::newRow("LF more than CR LF") << QByteArray("a\r\nb\nc\n") << QByteArray("UTF-8")
                                        << false << QString("a\r\nb\nc\n") << "\n";

    // Bytes the BOM's encoding does not decode are escapes; the rest reads in that encoding.
    QTest::newRow("FF FE 00 00 is the UTF-32LE BOM")
        << hex("fffe00004100") << QByteArray("UTF-32LE") << true << u16(u"\xDC41\xDC00") << "\n";
    // 41 00 is A; the single 42 forms no unit and is kept as DC42, the byte added to DC00.
    QTest::newRow("UTF-16LE BOM, odd length")
        << hex("fffe410042") << QByteArray("UTF-16LE") << true << u16(u"A\xDC42") << "\n";
    // After A comes 00 D8, a high surrogate with no low half behind it. Its two bytes become two
    // escapes, and the odd 42 a third.
    QTest::newRow("UTF-16LE BOM, high surrogate before an odd last byte")
        << hex("fffe410000d842") << QByteArray("UTF-16LE") << true
        << u16(u"A\xDC00\xDCD8\xDC42") << "\n";
    // The value 00110000 is one past the last code point, so all four of its bytes are escaped.
    // Decoding then goes on at the next four-byte unit, 00000041, which is A.
    QTest::newRow("UTF-32BE BOM, beyond U+10FFFF")
        << hex("0000feff0011000000000041") << QByteArray("UTF-32BE") << true
        << u16(u"\xDC00\xDC11\xDC00\xDC00" u"A") << "\n";
    // A BOM settles the encoding, so the single E9 does not turn the file into Latin-1; it is kept
    // as an escape.
    QTest::newRow("UTF-8 BOM, invalid UTF-8 after it")
        << QByteArray("\xEF\xBB\xBF" "caf\xE9") << QByteArray("UTF-8") << true
        << u16(u"caf\xDCE9") << "\n";
    // Nearly UTF-8: a stray byte, a character cut in two; all else reads as UTF-8.
    QTest::newRow("stray byte in UTF-8")
        << QByteArray("caf\xC3\xA9 \xFF na\xC3\xAFve \xE7\x8C\xAB\n") << QByteArray("UTF-8")
        << false << u16(u"café \xDCFF naïve 猫\n") << "\n";
    // E7 8C are the first two bytes of a three-byte character. Each becomes an escape of its own,
    // and the space after them is not swallowed.
    QTest::newRow("UTF-8 cut in the middle")
        << QByteArray("\xE7\x8C\xAB\xE7\x8C x \xC3\xA9\r\n") << QByteArray("UTF-8") << false
        << u16(u"猫\xDCE7\xDC8C x é\r\n") << "\r\n";
    QTest::newRow("UTF-8 cut at the end") << QByteArray("abc\xE3\x81") << QByteArray("UTF-8")
                                          << false << u16(u"abc\xDCE3\xDC81") << "\n";
    // Not UTF-8 at all: a legacy encoding, whichever is detected.
    QTest::newRow("overlong UTF-8")
        << QByteArray("abc\xC0\xAF" "def") << QByteArray() << false << QString() << "\n";
    // ED A0 80 would work out as U+D800, half of a surrogate pair and so no character.
    QTest::newRow("UTF-8 of a surrogate")
        << QByteArray("abc\xED\xA0\x80" "def") << QByteArray() << false << QString() << "\n";
    // F4 90 80 80 would work out as U+110000, one past the last code point.
    QTest::newRow("UTF-8 beyond U+10FFFF")
        << QByteArray("abc\xF4\x90\x80\x80") << QByteArray() << false << QString() << "\n";
    // Three bytes that are not UTF-8 (F6, DF, E9) stand against one valid pair, C3 A9, which is
    // too many to be stray bytes.
    QTest::newRow("Latin-1 is not nearly UTF-8")
        << QByteArray("Gr\xF6\xDF" "e, caf\xE9, \xC3\xA9") << QByteArray() << false << QString()
        << "\n";
    // Eleven bytes, counted explicitly because of the NULs. ISO-8859-1 has a character for every
    // byte, so binary content passes through without a single escape.
    QTest::newRow("binary with NUL") << QByteArray("\x7F" "ELF\x02\x01\0\0\x90\x91\x92", 11)
                                     << QByteArray("ISO-8859-1") << false
                                     << QString::fromLatin1("\x7F" "ELF\x02\x01\0\0\x90\x91\x92", 11)
                                     << "\n";
}

void TestTextFile::decodeFormats()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, text);
    QFETCH(QString, lineEnd);

    // An empty encoding in the row means a legacy encoding chosen by the detector. The test then
    // asks only that it is no UTF form, because which one wins is not fixed for such short
    // samples; the bytes must still come back below.
    TextFormat format;
    const QString decoded = CTextFile::decode(bytes, &format);
    if (encoding.isEmpty()) {
        QVERIFY2(!format.encoding.startsWith("UTF"), format.encoding.constData());
    } else {
        QCOMPARE(format.encoding, encoding);
        // A BOM, UTF-8 and a binary file are no guesses.
        QVERIFY(!format.guessed);
    }
    QCOMPARE(format.bom, bom);
    if (!text.isNull())
        QCOMPARE(decoded, text);
    // Must also hold for text that has no line end or a mixture, so a later insertion of lines has
    // a definite answer.
    QCOMPARE(format.lineEnd, lineEnd);
    // The search's quick path gives the same text as the full reading.
    QCOMPARE(CTextFile::decode(bytes), decoded);
    // The format carries the BOM flag, so encoding has to put back the mark that decoding took off
    // as well as turn each escape into its byte.
    checkEncodesTo(decoded, format, bytes);
}

// UTF-8 with a few faults among many good characters stays UTF-8; legacy text, which forms a
// valid UTF-8 pair now and then, does not.
void TestTextFile::nearlyUtf8_data()
{
    QTest::addColumn<QByteArray>("sample");
    QTest::addColumn<bool>("utf8");

    // One good character, ï, and one stray byte, 92: an equal number is still accepted as UTF-8.
    QTest::newRow("one stray byte by one character")
        << QByteArray("na\xC3\xAFve \x92") << true;
    // Two whole characters, 日 and 語, around one that lacks its third byte.
    QTest::newRow("a character cut short")
        << QByteArray("\xE6\x97\xA5\xE6\x9C \xE8\xAA\x9E\n") << true;
    QTest::newRow("two stray bytes among eight characters")
        << QByteArray("\xC3\xA9\xC3\xA9\xFF\xC3\xA9\xC3\xA9 \xC3\xA9\xC3\xA9\xFE\xC3\xA9\xC3\xA9")
        << true;
    // 2021年5月 in EUC-JP: 年 is a valid UTF-8 pair, 月 is not.
    QTest::newRow("EUC-JP date line") << QByteArray("2021\xC7\xAF" "5\xB7\xEE\" \"GNU ") << false;
    QTest::newRow("Latin-1") << QByteArray("na\xEFve caf\xE9 \xC3\xA9") << false;
    // Two valid characters against seven bytes that are not UTF-8. A few good characters at the
    // start must not decide for the whole sample.
    QTest::newRow("a Latin-1 paragraph in UTF-8")
        << QByteArray("caf\xC3\xA9 na\xC3\xAFve, caf\xE9 na\xEFve d\xE9j\xE0 \xE0 \xE9t\xE9") << false;
}

void TestTextFile::nearlyUtf8()
{
    QFETCH(QByteArray, sample);
    QFETCH(bool, utf8);
    // choose takes the first bytes of the file, where a BOM would be, apart from the sample. Four
    // bytes suffice for the longest BOM, and left() accepts shorter samples.
    const TextFormat format = EncodingChoice::choose(sample.left(4), sample);
    // Comparing two truth values covers both directions: a row marked false fails if UTF-8 is
    // chosen, whatever other encoding the detector names.
    QCOMPARE(format.encoding == "UTF-8", utf8);
}

// Texts in legacy encodings, written as their bytes; the detector must name the encoding (one
// of those given, where they read the bytes alike).
void TestTextFile::legacyEncodings_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lineEnd");

    // The texts in this table are several sentences long since a detector judges by frequency;
    // shortening a row can change the encoding that is found.
    QTest::newRow("Shift_JIS, CR LF") << hex(kJapaneseShiftJisCrLf) << QByteArray("Shift_JIS")
                                      << u16(kJapanese) << "\r\n";
    QTest::newRow("EUC-JP, LF") << hex(kJapaneseEucJpLf) << QByteArray("EUC-JP") << japaneseLf()
                                << "\n";
    // 1b2442 (ESC $ B) switches to double-byte characters and 1b2842 (ESC ( B) back to ASCII
    // before each 0a. All bytes are below 80, so the escape sequences are the sole sign that this
    // is not ASCII.
    QTest::newRow("ISO-2022-JP")
        << hex("1b24423863475a244f472d24472422246b21234c3e4130244f245e24404c35242421231b28420a"
               "1b24422449243324474038246c243f242b244824732448382b4576242c2444242b244c21231b28420a")
        << QByteArray("ISO-2022-JP")
        << QStringLiteral("吾輩は猫である。名前はまだ無い。\nどこで生れたかとんと見当がつかぬ。\n")
        << "\n";
    QTest::newRow("GB18030")
        << hex("b4bac3dfb2bbbef5cffea3acb4a6b4a6cec5cce4c4f1a1a3d2b9c0b4b7e7d3eac9f9a3acbba8c2e4d6aa"
               "b6e0c9d9a1a3b4b2c7b0c3f7d4c2b9e2a3acd2c9cac7b5d8c9cfcbaaa1a3bed9cdb7cdfbc3f7d4c2a3ac"
               "b5cdcdb7cbbcb9cacfe7a1a30a")
        << QByteArray("GB18030")
        << QStringLiteral("春眠不觉晓，处处闻啼鸟。夜来风雨声，花落知多少。"
                          "床前明月光，疑是地上霜。举头望明月，低头思故乡。\n")
        << "\n";
    QTest::newRow("Big5")
        << hex("ac4baf76a4a3c4b1bee5a141b342b342bb44b3dab3bea143a95da8d3adb7ab42c16ea141aae1b8a8aa"
               "bea668a4d6a143a7c9ab65a9faa4eba5faa141bac3ac4fa661a457c1f7a143c17cc059b1e6a9faa4eb"
               "a141a743c059abe4ac47b66da1430a")
        << QByteArray("Big5")
        << QStringLiteral("春眠不覺曉，處處聞啼鳥。夜來風雨聲，花落知多少。"
                          "床前明月光，疑是地上霜。舉頭望明月，低頭思故鄉。\n")
        << "\n";
    QTest::newRow("EUC-KR")
        << hex("b4ebc7d1b9ceb1b9c0ba20b9cec1d6b0f8c8adb1b9c0ccb4d92e20b4ebc7d1b9ceb1b9c0c720c1d6b1"
               "c7c0ba20b1b9b9cebfa1b0d420c0d6b0ed2c20b8f0b5e720b1c7b7c2c0ba20b1b9b9cec0b8b7cebace"
               "c5cd20b3aabfc2b4d92e20b4ebc7d1b9ceb1b9c0c720bfb5c5e4b4c220c7d1b9ddb5b5bfcd20b1d720"
               "bacebcd3b5b5bcadb7ce20c7d1b4d92e0a")
        << QByteArray("EUC-KR")
        << QStringLiteral("대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, "
                          "모든 권력은 국민으로부터 나온다. 대한민국의 영토는 한반도와 "
                          "그 부속도서로 한다.\n")
        << "\n";
    // One text for both Cyrillic encodings. They use the same byte range for different letters, В
    // being c2 in windows-1251 and f7 in KOI8-R, so a wrong choice gives readable but false
    // letters, which the text comparison catches.
    const QString russian = QStringLiteral(
        "Все люди рождаются свободными и равными в своем достоинстве и правах. Они наделены "
        "разумом и совестью и должны поступать в отношении друг друга в духе братства.\n");
    QTest::newRow("windows-1251")
        << hex("c2f1e520ebfee4e820f0eee6e4e0fef2f1ff20f1e2eee1eee4edfbece820e820f0e0e2edfbece820e2"
               "20f1e2eee5ec20e4eef1f2eee8edf1f2e2e520e820eff0e0e2e0f52e20ceede820ede0e4e5ebe5edfb"
               "20f0e0e7f3eceeec20e820f1eee2e5f1f2fcfe20e820e4eeebe6edfb20efeef1f2f3efe0f2fc20e220"
               "eef2edeef8e5ede8e820e4f0f3e320e4f0f3e3e020e220e4f3f5e520e1f0e0f2f1f2e2e02e0a")
        << QByteArray("windows-1251") << russian << "\n";
    QTest::newRow("KOI8-R")
        << hex("f7d3c520ccc0c4c920d2cfd6c4c1c0d4d3d120d3d7cfc2cfc4ced9cdc920c920d2c1d7ced9cdc920d7"
               "20d3d7cfc5cd20c4cfd3d4cfc9ced3d4d7c520c920d0d2c1d7c1c82e20efcec920cec1c4c5ccc5ced9"
               "20d2c1dad5cdcfcd20c920d3cfd7c5d3d4d8c020c920c4cfccd6ced920d0cfd3d4d5d0c1d4d820d720"
               "cfd4cecfdbc5cec9c920c4d2d5c720c4d2d5c7c120d720c4d5c8c520c2d2c1d4d3d4d7c12e0a")
        << QByteArray("KOI8-R") << russian << "\n";
    // Both names are accepted because the two encodings differ only in bytes 80 to 9F, and none of
    // those occurs here. The row lists them separated by a bar.
    QTest::newRow("German in ISO-8859-1")
        << QByteArray("Alle Menschen sind frei und gleich an W\xFCrde und Rechten geboren. Gr\xF6\xDF"
                      "e, Ma\xDF, \xDC" "bel.\r\n")
        << QByteArray("windows-1252|ISO-8859-1")
        << QStringLiteral("Alle Menschen sind frei und gleich an Würde und Rechten geboren. "
                          "Größe, Maß, Übel.\r\n")
        << "\r\n";
}

void TestTextFile::legacyEncodings()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, text);
    QFETCH(QString, lineEnd);

    TextFormat format;
    const QString decoded = CTextFile::decode(bytes, &format);
    // Splitting a name without a bar gives a list of one, so rows with a single encoding need no
    // special case.
    QVERIFY2(encoding.split('|').contains(format.encoding), format.encoding.constData());
    QCOMPARE(format.bom, false);
    QCOMPARE(decoded, text);
    QCOMPARE(format.lineEnd, lineEnd);
    QCOMPARE(CTextFile::decode(bytes), decoded);
    checkEncodesTo(decoded, format, bytes);
}

// The detector looks at a part of a large file only; that part must hold the non-ASCII text.
void TestTextFile::legacyTextAfterLongAsciiPart()
{
    // At least 204800 bytes of ASCII come before the first Japanese byte. A sample taken from the
    // start alone would look like plain UTF-8.
    QByteArray ascii;
    while (ascii.size() < 200 * 1024)
        ascii += "int value = compute(1, 2, 3); // plain ASCII line of source code\r\n";
    const QByteArray bytes = ascii + hex(kJapaneseShiftJisCrLf);
    TextFormat format;
    const QString text = CTextFile::decode(bytes, &format);
    QCOMPARE(format.encoding, QByteArray("Shift_JIS"));
    // Checking the end is enough for the Japanese part; the comparison of the encoded bytes below
    // covers the ASCII part too.
    QVERIFY(text.endsWith(u16(kJapanese)));
    QCOMPARE(CTextFile::encode(text, format), bytes);
}

// Bytes an encoding does not decode are escapes among the rest of the text, and encoding the
// text writes each escape as its byte again, the state of a stateful encoding carried across.
void TestTextFile::escapesEncodeBack_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // FF starts no character and is escaped while the following 8ca2 (犬) still reads. The last 81
    // expects a second byte that does not come, so it is released as an escape at the end of the
    // input.
    QTest::newRow("Shift_JIS: a stray byte, a lead byte cut at the end")
        << QByteArray("Shift_JIS") << hex("944c20ff8ca281") << u16(u"猫 \xDCFF犬\xDC81");
    // 8E needs a second byte from the upper half. The 0A behind it is not one and must survive as
    // a line feed, or two lines would run together.
    QTest::newRow("EUC-JP: a single-shift without its byte")
        << QByteArray("EUC-JP") << hex("c7ad8e0a") << u16(u"猫\xDC8E\n");
    // After ESC $ B comes 472d (猫), the byte 80, and 472d again. Encoding must write the 80
    // without switching to ASCII and back; extra shift sequences around it would make the bytes
    // differ.
    QTest::newRow("ISO-2022-JP: a high byte inside a double-byte run")
        << QByteArray("ISO-2022-JP") << hex("1b2442472d80472d1b284241")
        << u16(u"猫\xDC80猫A");
    // 8F announces two more bytes but one is there. Both bytes present become escapes.
    QTest::newRow("EUC-JP: a three-byte form cut by the end")
        << QByteArray("EUC-JP") << hex("c7ad8fa2") << u16(u"猫\xDC8F\xDCA2");
    // ESC ( Z names no known character set. The ESC alone is escaped, and the characters after it
    // read as ordinary ASCII.
    QTest::newRow("ISO-2022-JP: an unknown escape sequence")
        << QByteArray("ISO-2022-JP") << hex("411b285a42") << u16(u"A\xDC1B" u"(ZB");
    // 81 39 EE 20 begins like a four-byte form but breaks at the fourth byte. The decoder goes
    // back and judges the bytes singly: 81 and EE are escaped, 39 is the digit 9 and 20 a space,
    // and c3a8 then reads as 猫.
    QTest::newRow("GB18030: a four-byte form cut by a space")
        << QByteArray("GB18030") << hex("8139ee20c3a8") << u16(u"\xDC81" u"9\xDCEE" u" 猫");
    // FF has no character in windows-1253; alpha (e1) and beta (e2) on both sides show that only
    // this byte is affected.
    QTest::newRow("windows-1253: an unassigned byte")
        << QByteArray("windows-1253") << hex("e1ffe2") << u16(u"α\xDCFFβ");
    QTest::newRow("UTF-16BE: an odd byte at the end")
        << QByteArray("UTF-16BE") << hex("732b41") << u16(u"猫\xDC41");
    QTest::newRow("UTF-8: a cut character among others")
        << QByteArray("UTF-8") << hex("e78cabe78c20c3a9") << u16(u"猫\xDCE7\xDC8C é");
}

void TestTextFile::escapesEncodeBack()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    const Decoded decoded = decodeInPieces(encoding, bytes, {});
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.escaped, escapesIn(text));
    // Each escape stands at the index of its own byte.
    for (qsizetype k = 0; k < text.size(); ++k) {
        // Leaves out the low half of a pair, which may look like an escape. In the first row the
        // text is 猫, space, DCFF with offsets 0, 2 and 3, and byte 3 of 94 4c 20 ff is indeed FF.
        if (TextEscape::isEscape(text[k].unicode()) && (k == 0 || !text[k - 1].isHighSurrogate()))
            QCOMPARE(quint8(bytes[decoded.offsets[size_t(k)]]), TextEscape::byteOf(text[k].unicode()));
    }
    TextFormat format;
    format.encoding = encoding;
    // The text comes from the row, so this also holds for an escaped text that was built by hand
    // and did not come out of the decoder.
    checkEncodesTo(text, format, bytes);
}

// A character with two byte forms reads as that character from either form (no escape), and
// the text written back reads as the same text.
void TestTextFile::duplicateForms_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");

    // Ⅰ appears twice, from fa4a and from 8754. The encoder can produce just one of the two forms,
    // so the original bytes cannot be demanded back.
    QTest::newRow("Shift_JIS NEC and IBM rows")
        << QByteArray("Shift_JIS") << hex("8790ed40fa4afa548754") << u16(u"≒纊Ⅰ￢Ⅰ");
    // A null text leaves the exact character open: the row asks that no byte is escaped and that
    // the text survives another round.
    QTest::newRow("EUC-JP JIS X 0212 tilde") << QByteArray("EUC-JP") << hex("8fa2b7") << QString();
    // The single byte 80 is the euro sign, and a1a1 the ideographic space U+3000.
    QTest::newRow("GBK euro") << QByteArray("GBK") << hex("80a1a1") << u16(u"€　");
}

void TestTextFile::duplicateForms()
{
    QFETCH(QByteArray, encoding);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);

    // The first piece is one byte, which cuts the leading two-byte character of the first row
    // between 87 and 90. Forms with a duplicate must be recognised across a cut as well.
    const Decoded decoded = decodeInPieces(encoding, bytes, {1});
    QCOMPARE(decoded.escaped, 0);
    if (!text.isNull())
        QCOMPARE(decoded.text, text);
    TextFormat format;
    format.encoding = encoding;
    bool ok = false;
    const QByteArray back = CTextFile::encode(decoded.text, format, &ok);
    QVERIFY(ok);
    // Compares texts and not bytes: the second form may differ from the first as long as it means
    // the same.
    QCOMPARE(decodeInPieces(encoding, back, {}).text, decoded.text);
}

// With a snapshot kept, a read keeps the file's bytes and, for each unit of the text, where its
// character's bytes begin; the bytes from one offset to the next are that character.
void TestTextFile::snapshotOfRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    // Number of bytes before the text, that is the length of the BOM: 3 for UTF-8, 2 for UTF-16, 0
    // without one.
    QTest::addColumn<qsizetype>("textStart");

    QTest::newRow("UTF-8 with a stray byte") << QByteArray("caf\xC3\xA9 \xFF \xF0\x9F\x98\x80\n")
                                             << qsizetype(0);
    QTest::newRow("UTF-8 BOM") << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9\r\n") << qsizetype(3);
    QTest::newRow("UTF-16LE BOM") << hex("fffe2b7320003dd800de0d000a00") << qsizetype(2);
    QTest::newRow("Shift_JIS") << hex(kJapaneseShiftJisCrLf) << qsizetype(0);
}

void TestTextFile::snapshotOfRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, textStart);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    putFile(path, bytes);

    // A reader left at its defaults keeps no snapshot, and its text is the measure for the one
    // that does: keeping a snapshot must not change what is read.
    CTextFile plain;
    plain.setPath(path);
    QString plainText;
    QVERIFY(plain.ReadText(plainText));
    QVERIFY(!plain.snapshot());

    CTextFile file;
    file.setPath(path);
    // Has to be set before ReadText, since the snapshot is built while reading.
    file.setKeepSnapshot(true);
    QString text;
    QVERIFY(file.ReadText(text));
    QCOMPARE(text, plainText);
    const TextSnapshot *snapshot = file.snapshot();
    QVERIFY(snapshot);
    QCOMPARE(snapshot->bytes, bytes);
    QCOMPARE(snapshot->textStart, textStart);
    QCOMPARE(snapshot->text, text);
    QCOMPARE(snapshot->format.encoding, file.format().encoding);
    QCOMPARE(snapshot->format.lineEnd, file.format().lineEnd);
    QCOMPARE(qsizetype(snapshot->offsets.size()), text.size());
    // Offsets count from the start of the file, BOM included, so they can be used on
    // snapshot->bytes directly. This access also relies on the rows having a text that is not
    // empty.
    QCOMPARE(snapshot->offsets.front(), qint64(textStart));
    // In the UTF-8 BOM row c, a and f stand at 3, 4 and 5, é at 6 and the CR at 8. Bytes 6 and 7
    // must therefore decode to é alone. A pair counts as one step, and the last character ends
    // with the file.
    for (qsizetype k = 0; k < text.size();) {
        const qsizetype length = text[k].isHighSurrogate() ? 2 : 1;
        const qint64 from = snapshot->offsets[size_t(k)];
        const qint64 to = k + length < text.size() ? snapshot->offsets[size_t(k + length)]
                                                   : bytes.size();
        QCOMPARE(decodeInPieces(snapshot->format.encoding, bytes.mid(from, to - from), {}).text,
                 text.mid(k, length));
        k += length;
    }
    // Reading without the snapshot again drops it.
    file.setKeepSnapshot(false);
    // The snapshot goes at once, without another read, so the pointer taken above must not be used
    // from here on.
    QVERIFY(!file.snapshot());
}

// Any bytes: decoding never fails and equals the streaming read, and the text encodes back.
void TestTextFile::randomBytesRoundTrip_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("uniform bytes") << 0;
    QTest::newRow("ASCII with some high bytes") << 1;
    QTest::newRow("UTF-8 pieces, some broken") << 2;
    QTest::newRow("behind a BOM") << 3;
    QTest::newRow("double-byte looking, no NUL") << 4;
}

void TestTextFile::randomBytesRoundTrip()
{
    QFETCH(int, kind);
    // Whole characters next to forms UTF-8 rejects: cut characters, a surrogate, FF and an
    // overlong NUL. The real NUL needs its length given, or the entry would be empty.
    static const QByteArray pieces[] = {"a", "\n", "\r\n", "\xC3\xA9", "\xE7\x8C\xAB",
                                        "\xF0\x9F\x98\x80", "\xC3", "\xE7\x8C", "\xED\xA0\x80",
                                        "\xFF", "\xC0\x80", QByteArray("\0", 1)};
    // The two UTF-32 marks contain NULs, hence the explicit length of 4. FF FE is the start of the
    // longer mark as well, so two zero bytes drawn after it make the file UTF-32.
    static const QByteArray boms[] = {"\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF",
                                      QByteArray("\xFF\xFE\0\0", 4), QByteArray("\0\0\xFE\xFF", 4)};
    for (quint32 seed = 1; seed <= 400; ++seed) {
        // kind is far below 7919, so no two tables ever share a seed, and each row sees random
        // numbers of its own.
        QRandomGenerator rng(seed * 7919 + quint32(kind));
        // Every tenth seed may reach 19999 bytes, the others stay below 600. Zero is possible, so
        // empty input is covered too.
        const int length = int(rng.bounded(seed % 10 == 0 ? 20000 : 600));
        QByteArray bytes;
        // The mark is put in before the filling starts. If the drawn length is shorter than the
        // mark, the input is the mark alone, a file with no text.
        if (kind == 3)
            bytes = boms[rng.bounded(5)];
        while (bytes.size() < length) {
            switch (kind) {
            case 0:
            case 3:
                bytes.append(char(rng.bounded(256)));
                break;
            case 1:
                // One byte in about twenty is from 80 to FF, the rest are printable ASCII from 20
                // to 7E.
                bytes.append(rng.bounded(20) == 0 ? char(0x80 + rng.bounded(128))
                                                  : char(0x20 + rng.bounded(95)));
                break;
            case 2:
                bytes.append(pieces[rng.bounded(int(std::size(pieces)))]);
                break;
            default:
                // Two bytes in three are from 81 to FE, the usual range of lead and trail bytes.
                // With no NUL among them, the input does not look binary and goes to the detector.
                bytes.append(rng.bounded(3) == 0 ? char(0x20 + rng.bounded(95))
                                                 : char(0x81 + rng.bounded(126)));
                break;
            }
        }
        TextFormat format;
        const QString text = CTextFile::decode(bytes, &format);
        const QByteArray why = "seed " + QByteArray::number(seed) + ", " + format.encoding + ": "
            + bytes.left(64).toHex();
        // The overload without a format must give the same text, though it reports nothing about
        // how it got there.
        QVERIFY2(CTextFile::decode(bytes) == text, why.constData());

        // The search's streaming read: the sample found from the text's start, then pieces.
        const QByteArrayView head = QByteArrayView(bytes).first(qMin<qsizetype>(4, bytes.size()));
        // The BOM is taken off first, and from here on positions count from the text's start. A
        // sample position counted from the file's start would be shifted by up to four bytes.
        const qsizetype textStart = EncodingChoice::bomLength(head);
        const QByteArray body = bytes.sliced(textStart);
        const qsizetype from = EncodingChoice::sampleStart(body);
        // A negative start means that no sample is needed, and choose then gets an empty one.
        // mid() shortens the sample where the text ends before SampleBytes.
        const QByteArray sample = from < 0 ? QByteArray() : body.mid(from, EncodingChoice::SampleBytes);
        const TextFormat chosen = EncodingChoice::choose(head, sample);
        // Choosing from head and sample must agree with decoding the whole input; otherwise a
        // search would read a file in another encoding than the one it is opened with.
        QCOMPARE(chosen.encoding, format.encoding);
        QCOMPARE(chosen.bom, format.bom);
        QList<qsizetype> sizes;
        // At least one byte a piece, or the loop might stand still. The step reads sizes.back()
        // after the body has appended, so the list is not empty there.
        for (qsizetype total = 0; total < body.size(); total += sizes.back())
            sizes.append(1 + rng.bounded(700));
        QVERIFY2(decodeInPieces(chosen.encoding, body, sizes).text == text, why.constData());

        // Escapes and all, the text is written back as the very bytes where the encoding has
        // one form of each character; elsewhere what is written reads back as the text.
        bool ok = false;
        const QByteArray back = CTextFile::encode(text, format, &ok);
        const bool unicode = format.encoding.startsWith("UTF-16") || format.encoding.startsWith("UTF-32");
        // UTF-8 and ISO-8859-1 must give the exact bytes for any input, UTF-16 and UTF-32 where
        // the text counts as well formed. Legacy encodings may have two forms of a character, so a
        // successful encoding is held to the weaker rule that it reads back as the same text.
        if (format.encoding == "UTF-8" || format.encoding == "ISO-8859-1"
            || (unicode && TextCodec::isWellFormed(text))) {
            QVERIFY2(ok && back == bytes, why.constData());
        } else if (ok && !unicode) {
            QVERIFY2(CTextFile::decode(back) == text, why.constData());
        }
    }
}

// A text the encoding cannot hold exactly is refused, never written with substitutes.
void TestTextFile::unencodable_data()
{
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("bom");
    // Must encode by itself. That proves that the refusal comes from the extra character and not
    // from the encoding or the rest of the text.
    QTest::addColumn<QString>("encodable");
    QTest::addColumn<QString>("extra"); // a character (or unit) the encoding cannot hold

    QTest::newRow("emoji into Shift_JIS") << QByteArray("Shift_JIS") << false
                                          << QStringLiteral("猫 ") << QStringLiteral("\U0001F600");
    QTest::newRow("hangul into EUC-JP") << QByteArray("EUC-JP") << false << QStringLiteral("猫 ")
                                        << QStringLiteral("한");
    // A one-way mapping gives bytes that do not read back as the same character. Accepting it
    // would change the text on the next read.
    QTest::newRow("one-way mapping: yen sign into Shift_JIS")
        << QByteArray("Shift_JIS") << false << QStringLiteral("100") << QStringLiteral("\u00A5");
    // ICU's converters skip default-ignorable characters they cannot map: not silently here.
    QTest::newRow("soft hyphen into Shift_JIS") << QByteArray("Shift_JIS") << false
                                                << QStringLiteral("猫") << QStringLiteral("\u00AD");
    QTest::newRow("combining grapheme joiner into windows-1251")
        << QByteArray("windows-1251") << false << QStringLiteral("Привет") << QStringLiteral("\u034F");
    QTest::newRow("kana into windows-1251") << QByteArray("windows-1251") << false
                                            << QStringLiteral("Привет ") << QStringLiteral("ネ");
    QTest::newRow("U+0100 into ISO-8859-1") << QByteArray("ISO-8859-1") << false
                                            << QStringLiteral("caf\u00E9 ") << QStringLiteral("\u0100");
    QTest::newRow("unpaired high surrogate into UTF-8")
        << QByteArray("UTF-8") << false << QStringLiteral("a") << u16(u"\xD83D");
    // DE00 is no escape: escapes in these tests are DC00 plus a byte, so DCFF is the highest. It
    // is an ordinary unpaired surrogate and has no encoding.
    QTest::newRow("unpaired low surrogate into UTF-8 with BOM")
        << QByteArray("UTF-8") << true << QStringLiteral("a") << u16(u"\xDE00");
    QTest::newRow("unpaired surrogate into UTF-16LE")
        << QByteArray("UTF-16LE") << true << QStringLiteral("ab") << u16(u"\xD83D");
    // Both halves are there but in the wrong order, low before high, so they form no pair. An
    // encoder that merely checked for the presence of both would accept them.
    QTest::newRow("reversed pair into UTF-16BE")
        << QByteArray("UTF-16BE") << true << QStringLiteral("a") << u16(u"\xDE00\xD83D");
    // Placed first, D800 is followed by the emoji's own high half D83D and must not be taken as
    // its partner.
    QTest::newRow("unpaired surrogate into UTF-32LE")
        << QByteArray("UTF-32LE") << true << QStringLiteral("\U0001F600") << u16(u"\xD800");
    QTest::newRow("unpaired surrogate into Shift_JIS")
        << QByteArray("Shift_JIS") << false << QStringLiteral("猫") << u16(u"\xD800");
}

void TestTextFile::unencodable()
{
    QFETCH(QByteArray, encoding);
    QFETCH(bool, bom);
    QFETCH(QString, encodable);
    QFETCH(QString, extra);
    TextFormat format;
    format.encoding = encoding;
    format.bom = bom;
    bool ok = false;
    QVERIFY(!CTextFile::encode(encodable, format, &ok).isEmpty());
    QVERIFY(ok);
    // The extra character fails wherever it stands.
    for (const QString &text : {encodable + extra, extra + encodable}) {
        // Set to true so that encode has to clear it. The result must be entirely empty: in the
        // rows with a BOM even the mark alone would be wrong.
        ok = true;
        QVERIFY(CTextFile::encode(text, format, &ok).isEmpty());
        QVERIFY(!ok);
    }
}

void TestTextFile::unknownEncoding()
{
    TextFormat format;
    format.encoding = "no-such-encoding";
    // Starts as true for the same reason: a call that left the flag alone would otherwise look
    // like success.
    bool ok = true;
    CTextFile::encode(QStringLiteral("abc"), format, &ok);
    QVERIFY(!ok);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    CTextFile file;
    file.setPath(dir.filePath(QStringLiteral("x.txt")));
    // The file does not exist yet, so the check after this shows that the encoding is tried before
    // anything is created on disk.
    QCOMPARE(file.write(QStringLiteral("abc"), format), CTextFile::WriteStatus::Unencodable);
    QVERIFY(!QFileInfo::exists(file.Path()));
}

void TestTextFile::readFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("missing file") << "missing";
    QTest::newRow("folder") << "folder";
#ifdef Q_OS_UNIX
    QTest::newRow("FIFO (must not block)") << "fifo";
    QTest::newRow("socket") << "socket";
#endif
    QTest::newRow("character device") << "device";
    QTest::newRow("link to a folder") << "linkToFolder";
    QTest::newRow("dangling link") << "danglingLink";
    QTest::newRow("empty path") << "empty";
}

void TestTextFile::readFails()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each kind creates its own sort of entry under this name, except where the path is replaced;
    // for "missing" nothing is created.
    QString path = dir.filePath(QStringLiteral("entry"));
#ifdef Q_OS_UNIX
    int socketFd = -1;
#else
    // Declared after dir and therefore destroyed before it, which removes the link while the
    // folder still exists.
    std::unique_ptr<WalkFixtures::RemovedAtEnd> linkRemoved;
#endif
    if (kind == "folder") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("entry")));
#ifdef Q_OS_UNIX
    } else if (kind == "fifo") {
        // Nobody writes to this FIFO, so an ordinary blocking open for reading would wait without
        // end and hang the test.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else if (kind == "socket") {
        socketFd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray native = QFile::encodeName(path);
        // sun_path is a short fixed array and the temporary path may be long. The strict
        // comparison leaves room for the terminating NUL, which is there because the structure was
        // zeroed.
        QVERIFY(size_t(native.size()) < sizeof address.sun_path);
        std::memcpy(address.sun_path, native.constData(), size_t(native.size()));
        // Binding is what creates the entry in the folder. The descriptor is kept open until the
        // read has been tried.
        QCOMPARE(::bind(socketFd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    } else if (kind == "device") {
        // This device delivers zeros without end, so a reader that did not refuse it would not
        // come back.
        path = QStringLiteral("/dev/zero");
#else
    } else if (kind == "device") {
        path = QStringLiteral("\\\\.\\NUL");
#endif
    } else if (kind == "linkToFolder" || kind == "danglingLink") {
        // The link to a folder points to the temporary folder itself, which contains the link. The
        // dangling one names an entry that is not created.
        if (!makeSymlink(kind == "linkToFolder" ? dir.path() : dir.filePath(QStringLiteral("nothing")), path))
            QSKIP("the system lets this user make no symbolic link");
#ifdef Q_OS_WIN
        // Gone before the folder: under Wine its removal would follow the link into itself.
        linkRemoved = std::make_unique<WalkFixtures::RemovedAtEnd>(path);
#endif
    } else if (kind == "empty") {
        path.clear();
    }

    CTextFile file;
    file.setPath(path);
    // Not empty on purpose: a failed read must clear the caller's string, so that old text cannot
    // be taken for the file's content.
    QString text = QStringLiteral("left over");
    QVERIFY(!file.ReadText(text));
    QVERIFY(text.isEmpty());
    // The path survives the failure, so the same object can still be used to write a new file
    // there.
    QCOMPARE(file.Path(), path);
#ifdef Q_OS_UNIX
    if (socketFd >= 0)
        ::close(socketFd);
#endif
}

#ifdef Q_OS_UNIX
// Root reads every file; the unreadable case is therefore checked as an ordinary user.
void TestTextFile::readFailsForUnreadableFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // QTemporaryDir makes its folder for the owner alone. Without this the user "nobody" would be
    // stopped at the folder, and the mode of the file would not be tested at all.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    const QString path = dir.filePath(QStringLiteral("secret.txt"));
    putFile(path, "secret\n");
    // No permission bits at all, so the file is closed to its owner too when the tests do not run
    // as root.
    QVERIFY(QFile::setPermissions(path, {}));
    const bool refused = asOrdinaryUser([&] {
        CTextFile file;
        file.setPath(path);
        QString text;
        return !file.ReadText(text) && text.isEmpty();
    });
    QVERIFY(refused);
    // The same file readable: the ordinary user reads it (so the check above can fail).
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    // Read rights go to the owner and to others: the first matters when the check runs as the
    // file's owner, the second when it runs as "nobody". The result comes back as a single truth
    // value because of the possible child process.
    QVERIFY(asOrdinaryUser([&] {
        CTextFile file;
        file.setPath(path);
        QString text;
        return file.ReadText(text) && text == QStringLiteral("secret\n");
    }));
}
#else
// A file another program holds open is read as long as it lets others read it.
void TestTextFile::readWhileOpenElsewhere_data()
{
    QTest::addColumn<DWORD>("share");
    QTest::addColumn<bool>("read");
    // The other handle can write. Reading beside it works only if the reader in turn allows others
    // to write, so these rows also test the share mode ReadText opens with.
    QTest::newRow("shared for reading and writing (an editor)") << DWORD(FILE_SHARE_READ | FILE_SHARE_WRITE) << true;
    QTest::newRow("shared for reading only") << DWORD(FILE_SHARE_READ) << true;
    QTest::newRow("shared for nothing") << DWORD(0) << false;
}

void TestTextFile::readWhileOpenElsewhere()
{
    QFETCH(DWORD, share);
    QFETCH(bool, read);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("held.txt"));
    putFile(path, "held text\r\n");
    // Declared after dir, so the handle is closed before the folder is removed; Windows does not
    // delete a file that is held open in this way.
    const OpenElsewhere held(path, share);
    QVERIFY(held.ok());
    CTextFile file;
    file.setPath(path);
    QString text = QStringLiteral("left over");
    QCOMPARE(file.ReadText(text), read);
    // A refused read leaves an empty text, not the words put there before.
    QCOMPARE(text, read ? QStringLiteral("held text\r\n") : QString());
}
#endif

// Read, write back unchanged (the same bytes), then with one word changed (only those bytes).
void TestTextFile::writeRoundTrip_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("newWord");
    // The word's bytes in the file's encoding. The test replaces their first occurrence in the raw
    // file and the first occurrence of the word in the text, so both have to be the same place.
    QTest::addColumn<QByteArray>("wordBytes");
    QTest::addColumn<QByteArray>("newWordBytes");

    QTest::newRow("UTF-8, LF") << QByteArray("one cat\ntwo\n") << QByteArray("UTF-8") << "cat"
                               << QStringLiteral("犬") << QByteArray("cat")
                               << QByteArray("\xE7\x8A\xAC");
    QTest::newRow("UTF-8, CR LF") << QByteArray("one cat\r\ntwo\r\n") << QByteArray("UTF-8")
                                  << "cat" << "dog" << QByteArray("cat") << QByteArray("dog");
    QTest::newRow("UTF-8 BOM, CR LF")
        << QByteArray("\xEF\xBB\xBF" "caf\xC3\xA9 cat\r\nend\r\n") << QByteArray("UTF-8") << "cat"
        << "dog" << QByteArray("cat") << QByteArray("dog");
    // The new word is a surrogate pair, so two bytes become four. The rest of the file moves but
    // must not change.
    QTest::newRow("UTF-16LE BOM, CR LF")
        << hex("fffe6f006e00650020002b730d000a00740077006f000d000a00") << QByteArray("UTF-16LE")
        << QStringLiteral("猫") << QStringLiteral("\U0001F600") << hex("2b73")
        << hex("3dd800de");
    QTest::newRow("UTF-16BE BOM, LF")
        << hex("feff006f006e00650020732b000a") << QByteArray("UTF-16BE") << QStringLiteral("猫")
        << QStringLiteral("犬") << hex("732b") << hex("72ac");
    QTest::newRow("Shift_JIS, CR LF") << hex(kJapaneseShiftJisCrLf) << QByteArray("Shift_JIS")
                                      << QStringLiteral("猫") << QStringLiteral("犬")
                                      << hex("944c") << hex("8ca2");
    QTest::newRow("EUC-JP, LF") << hex(kJapaneseEucJpLf) << QByteArray("EUC-JP")
                                << QStringLiteral("猫") << QStringLiteral("犬") << hex("c7ad")
                                << hex("b8a4");
    // Lone CR line ends, and letters that windows-1252 and ISO-8859-1 write alike. The new word
    // contains à, byte E0 in both, so either detected encoding gives the same file.
    QTest::newRow("Latin-1, CR")
        << QByteArray("Le caf\xE9 est tr\xE8s bon, la cr\xE8me br\xFBl\xE9" "e aussi; cat\rfin\r")
        << QByteArray("windows-1252|ISO-8859-1") << "cat" << QStringLiteral("chien à")
        << QByteArray("cat") << QByteArray("chien \xE0");
}

void TestTextFile::writeRoundTrip()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, encoding);
    QFETCH(QString, word);
    QFETCH(QString, newWord);
    QFETCH(QByteArray, wordBytes);
    QFETCH(QByteArray, newWordBytes);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    putFile(path, bytes);

    CTextFile file;
    file.setPath(path);
    QString text;
    QVERIFY(file.ReadText(text));
    QVERIFY2(encoding.split('|').contains(file.format().encoding),
             file.format().encoding.constData());
    QVERIFY(text.contains(word));

    // WriteText takes no format; it uses the one ReadText found. Unchanged text must give the same
    // file, BOM and line ends included.
    QVERIFY(file.WriteText(text));
    QCOMPARE(contentOf(path).toHex(), bytes.toHex());

    // Replaces by position, so further occurrences of the word stay, as they do in the expected
    // bytes.
    text.replace(text.indexOf(word), word.size(), newWord);
    QVERIFY(file.WriteText(text));
    QByteArray expected = bytes;
    const qsizetype at = expected.indexOf(wordBytes);
    QVERIFY(at >= 0);
    expected.replace(at, wordBytes.size(), newWordBytes);
    QCOMPARE(contentOf(path).toHex(), expected.toHex());

    // A second object reads back the edited text in the same format.
    CTextFile again;
    // The edited file is detected from scratch. The change must not tip the choice towards another
    // encoding.
    again.setPath(path);
    QString reread;
    QVERIFY(again.ReadText(reread));
    QCOMPARE(reread, text);
    QCOMPARE(again.format().encoding, file.format().encoding);
    QCOMPARE(again.format().lineEnd, file.format().lineEnd);
}

#ifdef Q_OS_UNIX
void TestTextFile::writeKeepsPermissions()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Each mode has the owner's write bit, since a file without it would be refused. Each file is
    // named after its mode in octal, such as file640, so the runs do not meet.
    for (const mode_t mode : {mode_t(0640), mode_t(0755), mode_t(0600), mode_t(0664)}) {
        const QString path = dir.filePath(QStringLiteral("file%1").arg(mode, 0, 8));
        putFile(path, "text\n");
        // Set after creation, because the umask would take bits away from a mode given when the
        // file is made.
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
        CTextFile file;
        file.setPath(path);
        QString text;
        QVERIFY(file.ReadText(text));
        QVERIFY(file.WriteText(text + QStringLiteral("more\n")));
        QCOMPARE(contentOf(path), QByteArray("text\nmore\n"));
        // A save that puts a new file in place of the old one has to carry the mode over; 0600 in
        // particular must not become readable to others.
        QCOMPARE(modeOf(path), mode);
    }
}
#else
// A save keeps the attributes the user gave the file; the archive bit is set, as by any change.
void TestTextFile::writeKeepsAttributes_data()
{
    QTest::addColumn<DWORD>("attributes");
    QTest::newRow("hidden") << DWORD(FILE_ATTRIBUTE_HIDDEN);
    QTest::newRow("system") << DWORD(FILE_ATTRIBUTE_SYSTEM);
    QTest::newRow("hidden, system, archive") << DWORD(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
    QTest::newRow("not content indexed") << DWORD(FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
}

void TestTextFile::writeKeepsAttributes()
{
    QFETCH(DWORD, attributes);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    putFile(path, "text\r\n");
    QVERIFY(SetFileAttributesW(wide(path).c_str(), attributes));
    // The archive bit is left out of the mask because saving sets it by itself, and it is checked
    // on its own at the end.
    constexpr DWORD kept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    // Reads the attributes back before testing: a file system that ignores a bit would otherwise
    // make the save look guilty of losing it.
    if ((GetFileAttributesW(wide(path).c_str()) & kept) != (attributes & kept))
        QSKIP("this file system does not keep the attribute (Wine keeps hidden, system and archive only)");
    CTextFile file;
    file.setPath(path);
    QString text;
    QVERIFY(file.ReadText(text));
    QVERIFY(file.WriteText(text + QStringLiteral("more\r\n")));
    QCOMPARE(contentOf(path), QByteArray("text\r\nmore\r\n"));
    const DWORD now = GetFileAttributesW(wide(path).c_str());
    QCOMPARE(now & kept, attributes & kept);
    QVERIFY(now & FILE_ATTRIBUTE_ARCHIVE);
    // Hidden and System are needed to see the file itself in these rows, and would also show a
    // temporary file that inherited the attributes.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList{"file.txt"});
}
#endif

void TestTextFile::writeThroughLink()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    putFile(target, "old\n");
    if (!makeSymlink(target, link))
        QSKIP("the system lets this user make no symbolic link");
    // Makes sure the starting point is a real link, or the same check after the save would prove
    // nothing.
    QVERIFY(isSymlink(link));
    CTextFile file;
    file.setPath(link);
    QString text;
    QVERIFY(file.ReadText(text));
    QVERIFY(file.WriteText(QStringLiteral("new\n")));
    // Replacing the entry at the given path would turn the link into a regular file and leave the
    // target with the old text. The link must stay and the target must change.
    QVERIFY(isSymlink(link));
    // Two entries, the target and the link: no temporary file is left beside them.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 2);
    QCOMPARE(contentOf(target), QByteArray("new\n"));
}

void TestTextFile::writeCreatesMissingFile()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("new.txt"));
    CTextFile file;
    file.setPath(path);
    QString text;
    QVERIFY(!file.ReadText(text));
    // A failed read leaves UTF-8 as the format, so the WriteText below works on a file that was
    // never read and writes it without a BOM.
    QCOMPARE(file.format().encoding, QByteArray("UTF-8"));
    QVERIFY(file.WriteText(QStringLiteral("猫\n")));
    QCOMPARE(contentOf(path), QByteArray("\xE7\x8C\xAB\n"));
}

// Nothing is written for a text the file's encoding cannot hold; UTF-8 can then be chosen.
void TestTextFile::unencodableWritesNothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sjis.txt"));
    const QByteArray bytes = hex(kJapaneseShiftJisCrLf);
    putFile(path, bytes);
    CTextFile file;
    file.setPath(path);
    QString text;
    QVERIFY(file.ReadText(text));
    // A copy, because a later successful write changes what file.format() returns.
    const TextFormat sjis = file.format();
    QCOMPARE(sjis.encoding, QByteArray("Shift_JIS"));
    text += QStringLiteral("\U0001F600\r\n");

    // Refused through both ways of writing: write() says why, WriteText gives just false. The one
    // emoji at the end is enough to refuse the whole text.
    QCOMPARE(file.write(text, sjis), CTextFile::WriteStatus::Unencodable);
    QVERIFY(!file.WriteText(text));
    QCOMPARE(contentOf(path), bytes);
    // One entry means that no half-written temporary file stayed behind either.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    // Starting from the old format keeps its line end and the missing BOM, so the expected bytes
    // are simply the text in UTF-8.
    TextFormat utf8 = sjis;
    utf8.encoding = "UTF-8";
    QCOMPARE(file.write(text, utf8), CTextFile::WriteStatus::Written);
    QCOMPARE(contentOf(path), text.toUtf8());
    // After a successful write the object has taken over the format it was given, and a later
    // WriteText goes on in UTF-8.
    QCOMPARE(file.format().encoding, QByteArray("UTF-8"));
}

// Failed writes leave the original as it was and no temporary file behind. Root may write
// anything, so write permission is judged by the permission bits for root as well: a file
// without a write bit is read-only for everybody, and these cases fail even as root. A
// writable file in a read-only folder is written in place instead. On Windows the read-only
// attribute refuses the save, and so does a file another program holds without sharing writes.
void TestTextFile::writeFails_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only file") << "readOnlyFile";
    QTest::newRow("folder removed after reading") << "vanishedFolder";
    QTest::newRow("path is a folder") << "folder";
#ifdef Q_OS_UNIX
    QTest::newRow("read-only folder (written in place)") << "readOnlyFolder";
    QTest::newRow("path is a FIFO") << "fifo";
#else
    QTest::newRow("held open elsewhere, shared for nothing") << "heldExclusively";
    QTest::newRow("held open elsewhere, shared for reading") << "heldForReading";
#endif
}

void TestTextFile::writeFails()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder of its own inside the temporary one, so that a case can remove it or close it to
    // writing while the outer folder stays usable.
    const QString folder = dir.filePath(QStringLiteral("sub"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString path = folder + QStringLiteral("/file.txt");
    const QByteArray original("original text\n");
    if (kind == "folder")
        QVERIFY(QDir(folder).mkdir(QStringLiteral("file.txt")));
#ifdef Q_OS_UNIX
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
#endif
    else
        putFile(path, original);

    CTextFile file;
    file.setPath(path);
    QString text;
    // The result is not checked: reading fails for the folder and the FIFO and succeeds for the
    // others. What counts is that reading comes first, as in an editor, and the obstacle appears
    // later.
    file.ReadText(text);
#ifdef Q_OS_UNIX
    // Root passes the kernel's check in spite of these modes, so a refusal here has to come from
    // looking at the permission bits. With 0555 on the folder the file itself stays writable.
    if (kind == "readOnlyFile")
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    else if (kind == "readOnlyFolder")
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
#else
    std::unique_ptr<OpenElsewhere> held;
    if (kind == "readOnlyFile")
        QVERIFY(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    else if (kind.startsWith("held"))
        held = std::make_unique<OpenElsewhere>(path, kind == "heldForReading" ? FILE_SHARE_READ : 0);
    // held is null in the kinds that need no second handle, and those pass. Where one was opened
    // it must really hold the file.
    QVERIFY(!held || held->ok());
#endif
    if (kind == "vanishedFolder")
        QVERIFY(QDir(folder).removeRecursively());

    if (kind == "readOnlyFolder") {
        QCOMPARE(file.write(QStringLiteral("changed\n"), file.format()), CTextFile::WriteStatus::Written);
        QCOMPARE(contentOf(path), QByteArray("changed\n"));
#ifdef Q_OS_UNIX
        // Writing in place does not make a new file, so the mode from its creation stays. 0644 is
        // what a umask of 022 leaves of 0666.
        QCOMPARE(modeOf(path), mode_t(0644));
#endif
    } else {
        // Failed and not Unencodable: the plain ASCII text is no obstacle, the file system is.
        QCOMPARE(file.write(QStringLiteral("changed\n"), file.format()),
                 CTextFile::WriteStatus::Failed);
        QVERIFY(!file.WriteText(QStringLiteral("changed\n")));
    }
#ifdef Q_OS_WIN
    if (held)
        QCOMPARE(file.lastWriteError(), TextFileIo::WriteError::InUse);
    // Released before the content is compared: a handle that shares nothing would keep contentOf
    // from opening the file too.
    held.reset();
#endif

    if (kind == "vanishedFolder") {
        QVERIFY(!QFileInfo::exists(folder));
    } else if (kind == "readOnlyFile") {
        QCOMPARE(file.lastWriteError(), TextFileIo::WriteError::ReadOnlyFile);
        QCOMPARE(contentOf(path), original);
#ifdef Q_OS_UNIX
        QCOMPARE(modeOf(path), mode_t(0444));
#else
        QVERIFY(isReadOnly(path));
        // Takes the attribute off again so that the temporary folder can be deleted; Windows
        // refuses to delete a read-only file.
        QVERIFY(SetFileAttributesW(wide(path).c_str(), FILE_ATTRIBUTE_NORMAL));
#endif
    } else if (kind.startsWith("held")) {
        QCOMPARE(contentOf(path), original);
    }
    // Not for the vanished folder, which the failed write must not have created again. Elsewhere
    // the entry from the beginning must be the only one. System is in the filter because Qt lists
    // FIFOs just with it.
    if (QFileInfo::exists(folder)) {
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                        | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("file.txt")});
#ifdef Q_OS_UNIX
        // Without write permission on the folder an ordinary user could not delete its file, and
        // the temporary folder would remain.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0755), 0);
#endif
    }
}

#ifdef Q_OS_UNIX
// The same as an ordinary user, where the kernel itself denies the writes: a read-only file is
// refused, a writable one in a read-only folder is written in place.
void TestTextFile::writeFailsForOrdinaryUser_data()
{
    QTest::addColumn<bool>("readOnlyFolder");
    QTest::newRow("read-only file") << false;
    QTest::newRow("read-only folder (written in place)") << true;
}

void TestTextFile::writeFailsForOrdinaryUser()
{
    QFETCH(bool, readOnlyFolder);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    putFile(path, "original\n");
    // Everybody may write here, except what the case makes read-only.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), readOnlyFolder ? 0666 : 0444), 0);
    // Done after the file exists, since nothing can be created in a folder of mode 0555. The bits
    // are the same for owner and others, so the case means the same whether it runs as the owner
    // or as "nobody".
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), readOnlyFolder ? 0555 : 0777), 0);
    // Gives one truth value, as it may run in a child process: true if reading works and the write
    // ends as the case demands. A read that fails makes it false, so it cannot pass for a refused
    // write.
    const auto save = [&] {
        CTextFile file;
        file.setPath(path);
        QString text;
        return file.ReadText(text)
            && file.write(QStringLiteral("changed\n"), file.format())
            == (readOnlyFolder ? CTextFile::WriteStatus::Written : CTextFile::WriteStatus::Failed);
    };
    QVERIFY(asOrdinaryUser(save));
    // Checked in the parent, by the content on disk, and so independent of what the saving process
    // believed.
    QCOMPARE(contentOf(path), readOnlyFolder ? QByteArray("changed\n") : QByteArray("original\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);
    // With the write permission given the same user saves: the refusal came from the mode.
    QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    // Also opens the folder again, which an ordinary user needs to have it deleted at the end.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    QVERIFY(asOrdinaryUser([&] {
        CTextFile file;
        file.setPath(path);
        QString text;
        return file.ReadText(text) && file.WriteText(QStringLiteral("changed\n"));
    }));
    QCOMPARE(contentOf(path), QByteArray("changed\n"));
}

// A write that the file system refuses part way (here by a file size limit, as a full disk
// would) leaves the original whole and no temporary file behind.
void TestTextFile::writeFailsWhenDiskIsFull()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    const QByteArray original("original\n");
    putFile(path, original);
    // 100000 ASCII characters are as many bytes in UTF-8, far above the limit of 4096, so the
    // write breaks off in the middle.
    const QString large(100000, QLatin1Char('x'));
    // In a child because the lowered hard limit cannot be raised again by an ordinary user and
    // would hit later tests. SIGXFSZ is ignored because by default it ends the process; ignored,
    // the write returns an error that the class has to handle.
    const bool failed = inChildProcess([&] {
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
            return false;
        CTextFile file;
        file.setPath(path);
        QString text;
        return file.ReadText(text)
            && file.write(large, file.format()) == CTextFile::WriteStatus::Failed
            && !file.WriteText(large);
    });
    QVERIFY(failed);
    QCOMPARE(contentOf(path), original);
    // The list of names also shows that the partly written data was not left under another name.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"file.txt"});
    // Without the limit the same write succeeds.
    CTextFile file;
    file.setPath(path);
    // The same text goes through once the limit is gone, so the failure above came from the limit.
    // The default format adds no BOM, hence one byte for each character.
    QCOMPARE(file.write(large, TextFormat()), CTextFile::WriteStatus::Written);
    QCOMPARE(contentOf(path).size(), large.size());
}
#endif

// Lets the enum travel through QVariant, which addColumn and QFETCH rely on. It has to stand
// outside any namespace and before the first use in the table below.
Q_DECLARE_METATYPE(RegularFile::Look)
Q_DECLARE_METATYPE(RegularFile::Failure)

// The one way files are opened for reading: only a regular file opens, nothing blocks, and a
// failure says why, whether the path is looked at first or only the open handle.
void TestTextFile::openRegularFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<RegularFile::Look>("look");
    QTest::addColumn<RegularFile::Failure>("failure");
    using F = RegularFile::Failure;
    // Each case runs once for each way of looking and expects the same failure from both, so a
    // caller may switch between them without handling new results.
    for (const auto look : {RegularFile::Look::AtHandle, RegularFile::Look::PathFirst}) {
        const char *const how = look == RegularFile::Look::AtHandle ? "handle" : "path first";
        QTest::addRow("file, %s", how) << "file.txt" << look << F::None;
        QTest::addRow("missing, %s", how) << "missing.txt" << look << F::Missing;
        // A folder missing on the way gives the same answer as a missing file, though the path
        // breaks off earlier.
        QTest::addRow("missing folder on the way, %s", how) << "missing/file.txt" << look << F::Missing;
        QTest::addRow("folder, %s", how) << "folder" << look << F::NotRegular;
#ifdef Q_OS_UNIX
        QTest::addRow("FIFO, %s", how) << "fifo" << look << F::NotRegular;
#endif
    }
}

void TestTextFile::openRegularFile()
{
    QFETCH(QString, name);
    QFETCH(RegularFile::Look, look);
    QFETCH(RegularFile::Failure, failure);
    QTemporaryDir dir;
    {
        // The inner block closes the file, so its five bytes are on disk before openForReading
        // asks for the size.
        QFile file(dir.filePath("file.txt"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write("hello"), 5);
    }
    QVERIFY(QDir(dir.path()).mkdir("folder"));
#ifdef Q_OS_UNIX
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo")).constData(), 0644), 0);
#endif
    // Native separators, since the path goes to the function as it is and not through QFile.
    const RegularFile::Opened opened = RegularFile::openForReading(QDir::toNativeSeparators(dir.filePath(name)), look);
    QCOMPARE(opened.failure, failure);
    // Handle and failure must agree: there is a handle exactly when the failure is None. A caller
    // may test either one.
    QCOMPARE(opened.handle != RegularFile::NoFile, failure == RegularFile::Failure::None);
    if (opened.handle != RegularFile::NoFile) {
        QCOMPARE(opened.size, 5);
        // The handle belongs to the caller, who closes it; nothing in Opened is relied on to do so
        // here.
        RegularFile::close(opened.handle);
    }
#ifdef Q_OS_UNIX
    // A file its reader may not read: refused by the system, which the failure says.
    if (failure == RegularFile::Failure::None) {
        // The write right alone is left, so the owner is refused as much as anyone else. This runs
        // only in the rows where opening has just succeeded, so the changed mode is the one
        // difference.
        QVERIFY(QFile::setPermissions(dir.filePath(name), QFileDevice::WriteOwner));
        const QString path = dir.filePath(name);
        QVERIFY(asOrdinaryUser([&] {
            return RegularFile::openForReading(path, look).failure == RegularFile::Failure::Denied;
        }));
    }
#endif
}

// Supplies main() with a QCoreApplication, so no display is needed. The include below brings in
// the code moc makes for the class, which is needed because a class with Q_OBJECT is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestTextFile)
#include "tst_textfile.moc"
