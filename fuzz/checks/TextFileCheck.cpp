/*
 * Holds CTextFile to its round trips on arbitrary bytes, reporting a failure as false with the
 * reason in `why`. The in-memory check decodes the bytes whole, again, and in two pieces, then
 * encodes the text and reads the result back; it compares texts, so the bytes may change. The disk
 * check is stricter: reading a file and saving its unchanged text must leave the same bytes. Both
 * build their messages from the same helpers, so a failure names the encoding and the first
 * differing byte.
 */
#include "FuzzChecks.h"

#include <CTextFile.h>
#include <EncodingChoice.h>
#include <TextDecoder.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace FuzzChecks {

namespace {

QString describe(const TextFormat &format)
{
    return QStringLiteral("%1%2").arg(QString::fromLatin1(format.encoding),
                                      format.bom ? QStringLiteral(" with BOM") : QString());
}

QString firstDifference(const QByteArray &want, const QByteArray &got)
{
    // Counts from 0 and stops at the shorter length: "abc" against "abd" gives 2, and so does
    // "abc" against "ab".
    qsizetype k = 0;
    while (k < want.size() && k < got.size() && want[k] == got[k])
        ++k;
    return QStringLiteral("%1 bytes in, %2 bytes out, first difference at byte %3")
        .arg(want.size())
        .arg(got.size())
        .arg(k);
}

} // namespace

bool textFile(const std::uint8_t *data, std::size_t size, QString &why)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TextFormat format;
    const QString text = CTextFile::decode(bytes, &format);

    TextFormat again;
    // The format is compared as well as the text, since plain ASCII reads the same in several
    // encodings.
    if (CTextFile::decode(bytes, &again) != text || again.encoding != format.encoding
        || again.bom != format.bom) {
        why = QStringLiteral("two decodings of the same bytes differ");
        return false;
    }
    // The search decodes a file piece by piece: any split must give the text read whole.
    const qsizetype textStart = EncodingChoice::bomLength(bytes);
    TextDecoder pieces(format.encoding);
    QString streamed;
    // The cut ignores character boundaries on purpose: 10 bytes with a 3-byte mark leave 7, cut
    // into 2 and 5. With fewer than 3 bytes left the first piece is empty.
    const qsizetype third = (bytes.size() - textStart) / 3;
    pieces.decode(QByteArrayView(bytes).sliced(textStart, third), false, streamed);
    // The same decoder goes on, so a character begun in the first piece can be finished here; true
    // marks the end of the input.
    pieces.decode(QByteArrayView(bytes).sliced(textStart + third), true, streamed);
    if (streamed != text) {
        why = QStringLiteral("decoding in pieces as %1 differs from decoding whole").arg(describe(format));
        return false;
    }
    // Bytes with two forms of one character may be written back in the other form, but what
    // is written must read as the same text.
    bool ok = false;
    const QByteArray back = CTextFile::encode(text, format, &ok);
    if (!ok) {
        why = QStringLiteral("the text read as %1 cannot be encoded back").arg(describe(format));
        return false;
    }
    TextDecoder reread(format.encoding);
    QString backText;
    reread.decode(QByteArrayView(back).sliced(format.bom ? textStart : 0), true, backText);
    if (backText != text) {
        why = QStringLiteral("the text written as %1 reads back as another text: %2")
                  .arg(describe(format), firstDifference(bytes, back));
        return false;
    }
    return true;
}

bool textFileOnDisk(const std::uint8_t *data, std::size_t size, QString &why)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QTemporaryDir dir;
    const QString path = QDir(dir.path()).filePath(QStringLiteral("file.txt"));
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size()) {
        why = QStringLiteral("cannot make the fixture file");
        return false;
    }
    // Closing flushes QFile's buffer, so the reader below finds all the bytes on disk.
    out.close();

    CTextFile reader;
    reader.setKeepSnapshot(true); // as the viewer reads: an unchanged save writes the read bytes
    reader.setPath(path);
    QString text;
    if (!reader.ReadText(text)) {
        why = QStringLiteral("ReadText fails on a plain file");
        return false;
    }
    if (!reader.WriteText(text)) {
        why = QStringLiteral("WriteText of the unchanged text fails");
        return false;
    }
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        why = QStringLiteral("the file is gone after WriteText");
        return false;
    }
    const QByteArray back = in.readAll();
    if (back != bytes) {
        why = QStringLiteral("saving the unchanged text changes the file as %1: %2")
                  .arg(describe(reader.format()), firstDifference(bytes, back));
        return false;
    }
    return true;
}

} // namespace FuzzChecks
