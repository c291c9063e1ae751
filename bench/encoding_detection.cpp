// Measures how often the encoding detector, uchardet and ICU's detector read samples of real
// text right, by encoding and sample size. Samples are cut from the bench part of the corpus
// that encoding_corpus.py writes and re-encoded with iconv; a guess counts as right when it
// decodes the sample to the same text as the true encoding does.
//
// Usage: encoding_detection CORPUS_DIR [SAMPLES_PER_CELL]

#include "EncodingDetector.h"
#include "TextCodecIcu.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QString>

#ifdef KTR_HAVE_UCHARDET
#include <uchardet.h>
#endif
#include <unicode/ucnv.h>

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace {

// One line of the result table. The language picks the corpus file, iconvName makes the samples,
// and icuName decodes them to the reference text. The two names must therefore agree on the
// encoding. icuName and language also seed the random draw, so renaming either changes the
// samples.
struct Row
{
    const char *language;
    const char *iconvName;
    const char *icuName;
};

const Row rows[] = {
    {"ja", "CP932", "Shift_JIS"}, {"ja", "EUC-JP", "EUC-JP"}, {"ja", "ISO-2022-JP", "ISO-2022-JP"},
    {"zh_CN", "GB18030", "GB18030"}, {"zh_TW", "BIG5", "Big5"}, {"ko", "EUC-KR", "EUC-KR"},
    {"ru", "CP1251", "windows-1251"}, {"uk", "CP1251", "windows-1251"}, {"bg", "CP1251", "windows-1251"},
    {"ru", "KOI8-R", "KOI8-R"}, {"uk", "KOI8-U", "KOI8-U"}, {"ru", "ISO-8859-5", "ISO-8859-5"},
    {"pl", "CP1250", "windows-1250"}, {"cs", "CP1250", "windows-1250"}, {"hu", "CP1250", "windows-1250"},
    {"ro", "CP1250", "windows-1250"}, {"pl", "ISO-8859-2", "ISO-8859-2"}, {"cs", "ISO-8859-2", "ISO-8859-2"},
    {"de", "CP1252", "windows-1252"}, {"fr", "CP1252", "windows-1252"}, {"es", "CP1252", "windows-1252"},
    {"it", "CP1252", "windows-1252"}, {"pt", "CP1252", "windows-1252"}, {"nl", "CP1252", "windows-1252"},
    {"sv", "CP1252", "windows-1252"}, {"de", "ISO-8859-1", "ISO-8859-1"},
    {"fr", "ISO-8859-15", "ISO-8859-15"},
    {"el", "CP1253", "windows-1253"}, {"el", "ISO-8859-7", "ISO-8859-7"},
    {"tr", "CP1254", "windows-1254"}, {"tr", "ISO-8859-9", "ISO-8859-9"},
    {"he", "CP1255", "windows-1255"}, {"he", "ISO-8859-8", "ISO-8859-8"},
    {"ar", "CP1256", "windows-1256"},
    {"lt", "CP1257", "windows-1257"}, {"lv", "CP1257", "windows-1257"}, {"lt", "ISO-8859-13", "ISO-8859-13"},
    {"vi", "CP1258", "windows-1258"},
};

// Sample sizes in encoded bytes, one table column each. main() tests for 65536 by value, to draw
// fewer samples and to time the detector, so a change of the last size must be made there too.
const int sizes[] = {16, 32, 64, 128, 256, 512, 1024, 4096, 65536};
constexpr int SizeCount = int(std::size(sizes));

// Decodes with ICU's default handling, which substitutes malformed bytes instead of stopping, so
// that a wrong guess still gives a text to compare.
QString decodeLenient(const QByteArray &bytes, const char *encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *converter = ucnv_open(encoding, &status);
    // A name ICU cannot open gives a lone noncharacter, which differs from the reference text, so
    // the guess counts as wrong.
    if (U_FAILURE(status))
        return QStringLiteral("\uFFFF");
    // Two UTF-16 units a byte and some spare leave room for the whole decoded text.
    QString text(bytes.size() * 2 + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(text.data()),
                                         int32_t(text.size()), bytes.constData(), int32_t(bytes.size()), &status);
    ucnv_close(converter);
    text.resize(U_SUCCESS(status) ? length : 0);
    return text;
}

// Re-encodes UTF-8 text one character at a time, leaving out characters the encoding lacks;
// ends[i] is the encoded length after the i-th character kept.
class Reencoder
{
public:
    explicit Reencoder(const char *encoding) : m_cd(iconv_open(encoding, "UTF-8")) {}
    ~Reencoder() { iconv_close(m_cd); }
    Reencoder(const Reencoder &) = delete;
    Reencoder &operator=(const Reencoder &) = delete;

    QByteArray encode(const std::string &utf8, qsizetype limit)
    {
        // Back to the initial shift state: the last call may have ended inside a double-byte run
        // of ISO-2022-JP, and this sample would then lack its opening escape sequence.
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        QByteArray out;
        char buffer[32];
        size_t i = 0;
        while (i < utf8.size()) {
            size_t length = 1;
            // Takes in the continuation bytes (binary 10xxxxxx) that belong to the character at i.
            // If the text was cut inside its last character, iconv rejects the incomplete tail and
            // it is left out.
            while (i + length < utf8.size() && (static_cast<unsigned char>(utf8[i + length]) & 0xC0) == 0x80)
                ++length;
            char *in = const_cast<char *>(utf8.data() + i);
            size_t inLeft = length;
            char *o = buffer;
            size_t outLeft = sizeof buffer;
            if (iconv(m_cd, &in, &inLeft, &o, &outLeft) != size_t(-1)) {
                const qsizetype produced = o - buffer;
                // Stops before the character that would pass the limit, so a sample never ends in
                // half a character but may be a little shorter than asked. The count includes any
                // escape sequence iconv put before the character.
                if (out.size() + produced > limit)
                    break;
                out.append(buffer, produced);
            }
            i += length;
        }
        return out;
    }

private:
    iconv_t m_cd;
};

// Tells whether a sample is too easy to be worth counting: plain ASCII, for one, reads the same in
// nearly every encoding here.
bool isUtf8WithoutShifts(const QByteArray &bytes)
{
    // ISO-2022-JP uses 7-bit bytes only and would pass as UTF-8, so its escape sequences are
    // looked for first.
    if (bytes.contains("\x1B$") || bytes.contains("\x1B("))
        return false;
    // Invalid UTF-8 decodes to replacement characters, which encode to other bytes, so only valid
    // UTF-8 survives the round trip.
    return QString::fromUtf8(bytes).toUtf8() == bytes;
}

// Counts for one cell, or for one size over all rows. The three detectors share the samples as
// denominator; mineSureWrong is a part of mineSure, not of the samples as a whole.
struct Tally
{
    int samples = 0;
    int mine = 0, uchardet = 0, icu = 0;
    int mineSure = 0, mineSureWrong = 0;
};

// Built without uchardet, this returns an empty name, which counts as wrong, so its column shows
// 0.
QByteArray uchardetGuess(const QByteArray &sample)
{
#ifdef KTR_HAVE_UCHARDET
    uchardet_t detector = uchardet_new();
    uchardet_handle_data(detector, sample.constData(), size_t(sample.size()));
    uchardet_data_end(detector);
    // Copied into the QByteArray before the detector that owns the string is deleted.
    QByteArray name = uchardet_get_charset(detector);
    uchardet_delete(detector);
    // The guess is opened through ICU later, so it is passed on under a name ICU knows.
    if (name == "UHC")
        name = "windows-949";
    return name;
#else
    Q_UNUSED(sample);
    return {};
#endif
}

// A Markdown table head: the first columns, then one column a sample size.
void printHeader(std::initializer_list<const char *> first)
{
    std::printf("|");
    for (const char *column : first)
        std::printf(" %s |", column);
    for (const int size : sizes)
        std::printf(" %d |", size);
    std::printf("\n|");
    for (size_t i = 0; i < first.size() + size_t(SizeCount); ++i)
        std::printf("---|");
    std::printf("\n");
}

// Rounded to a whole number, so 399 right of 400 prints as 100. A cell without samples gets a dash
// instead of a division by zero.
QString percent(int right, int samples)
{
    return samples ? QString::number(100.0 * right / samples, 'f', 0) : QStringLiteral("–");
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR [SAMPLES_PER_CELL]\n", argv[0]);
        return 2;
    }
    const int perCell = argc > 2 ? std::atoi(argv[2]) : 200;
    // With KTR_BENCH_VERBOSE set, every wrong guess of the detector is listed on stderr.
    const bool verbose = qEnvironmentVariableIsSet("KTR_BENCH_VERBOSE");
    std::vector<Tally> totals(SizeCount);
    qint64 detectNanoseconds = 0;
    int timedSamples = 0;

    printHeader({"encoding", "text"});

    for (const Row &row : rows) {
        QFile file(QStringLiteral("%1/bench/%2.txt").arg(QString::fromLocal8Bit(argv[1]), QLatin1String(row.language)));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", qPrintable(file.fileName()));
            return 1;
        }
        // With line breaks turned into spaces, the search for a word start also finds the first
        // word of a line.
        const std::string text = file.readAll().replace('\n', ' ').toStdString();
        Reencoder reencoder(row.iconvName);
        std::printf("| %s | %s |", row.icuName, row.language);
        for (int s = 0; s < SizeCount; ++s) {
            const int size = sizes[s];
            // The largest size gets a tenth of the samples, 20 for the default 200, but at least
            // one.
            const int wanted = size >= 65536 ? std::max(1, perCell / 10) : perCell;
            Tally tally;
            // Each cell draws its own samples: adding a row leaves the others as they are.
            const std::string cell = std::string(row.icuName) + ' ' + row.language + ' ' + std::to_string(size);
            // Seeded from the cell's name alone, so runs with the same corpus and standard library
            // draw the same samples.
            std::seed_seq seed(cell.begin(), cell.end());
            std::mt19937 random(seed);
            // At most 20 tries for each wanted sample, 4000 for 200. A text that rarely gives a
            // usable sample leaves the cell with fewer, and the percentages use the number really
            // drawn.
            for (int attempt = 0; tally.samples < wanted && attempt < wanted * 20; ++attempt) {
                // A run of text from a word start, as much as the size holds.
                size_t start = std::uniform_int_distribution<size_t>(0, text.size() - 1)(random);
                start = text.find(' ', start);
                if (start == std::string::npos || text.size() - start < size_t(size) / 2)
                    continue;
                // A UTF-8 character has at most four bytes and encodes to at least one, so four
                // times the size is enough text to fill the sample unless many characters are left
                // out.
                const QByteArray sample = reencoder.encode(text.substr(start + 1, size_t(size) * 4), size);
                // A sample must fill three quarters of its size, 48 bytes of 64, or the column
                // would report on shorter texts than it says.
                if (sample.size() < size * 3 / 4 || isUtf8WithoutShifts(sample))
                    continue;
                // The reference is the sample decoded, not the corpus text, so characters left out
                // in encoding count against nobody.
                const QString truth = decodeLenient(sample, row.icuName);
                // Compares texts, not names: windows-1252 is right for an ISO-8859-1 sample if
                // both decode its bytes alike.
                auto rightFor = [&](const QByteArray &name) {
                    return !name.isEmpty() && decodeLenient(sample, name.constData()) == truth;
                };
                QElapsedTimer timer;
                timer.start();
                const EncodingDetector::Guess guess = EncodingDetector::detect(sample);
                // The time is read before any guess is checked, so it covers detect() alone.
                if (size == 65536) {
                    detectNanoseconds += timer.nsecsElapsed();
                    ++timedSamples;
                }
                const bool mineRight = rightFor(guess.encoding);
                if (!mineRight && verbose)
                    std::fprintf(stderr, "%s %s %d: read as %s%s%s%s\n", row.icuName, row.language, size,
                                 guess.encoding.constData(), guess.sure ? " (sure)" : "", size <= 256 ? " " : "",
                                 size <= 256 ? sample.toHex().constData() : "");
                ++tally.samples;
                tally.mine += mineRight;
                tally.mineSure += guess.sure;
                tally.mineSureWrong += guess.sure && !mineRight;
                tally.uchardet += rightFor(uchardetGuess(sample));
                // value(0) gives an empty name when the list has no candidate, and that counts as
                // wrong.
                tally.icu += rightFor(TextCodecIcu::detect(sample).value(0));
            }
            std::printf(" %s / %s / %s |", qPrintable(percent(tally.mine, tally.samples)),
                        qPrintable(percent(tally.uchardet, tally.samples)), qPrintable(percent(tally.icu, tally.samples)));
            // Totals pool the samples of a size over all rows, so a cell with few samples weighs
            // less than a full one.
            Tally &total = totals[s];
            total.samples += tally.samples;
            total.mine += tally.mine;
            total.uchardet += tally.uchardet;
            total.icu += tally.icu;
            total.mineSure += tally.mineSure;
            total.mineSureWrong += tally.mineSureWrong;
        }
        std::printf("\n");
        // Shows each finished row at once, even when the output goes to a pipe or a file.
        std::fflush(stdout);
    }
    std::printf("| **all** | |");
    for (const Tally &total : totals)
        std::printf(" %s / %s / %s |", qPrintable(percent(total.mine, total.samples)),
                    qPrintable(percent(total.uchardet, total.samples)), qPrintable(percent(total.icu, total.samples)));
    std::printf("\n\nSure guesses (share of samples; share of sure guesses that were wrong):\n\n");
    printHeader({"size"});
    std::printf("| sure |");
    for (const Tally &total : totals)
        std::printf(" %s%% |", qPrintable(percent(total.mineSure, total.samples)));
    std::printf("\n| wrong when sure |");
    // The denominator is the sure guesses: 2 wrong of 160 sure print as 1.25%. Without sure
    // guesses it prints 0.
    for (const Tally &total : totals)
        std::printf(" %.2f%% |", total.mineSure ? 100.0 * total.mineSureWrong / total.mineSure : 0.0);
    std::printf("\n\nDetection time for a 64 KiB sample: %.0f µs on average (%d samples)\n",
                timedSamples ? detectNanoseconds / 1000.0 / timedSamples : 0.0, timedSamples);
    return 0;
}
