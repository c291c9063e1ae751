#include "CTextFile.h"

#include "EditedTextEncoder.h"
#include "EncodingChoice.h"
#include "TextCodec.h"
#include "TextCodecIcu.h"
#include "TextDecoder.h"
#include "TextFileIo.h"

#include <new>

namespace {

using TextCodec::Unicode;

// The reading of a whole file that a streaming read makes: the encoding chosen from the BOM
// or a sample of the text, then every byte decoded, those that do not decode as escapes.
// textStart gets where the text begins (after a BOM).
QString decodeLossless(const QByteArray &bytes, TextFormat &format, qsizetype &textStart,
                       std::vector<qint64> *offsets)
{
    const QByteArrayView all(bytes);
    const QByteArrayView head = all.first(qMin<qsizetype>(4, all.size()));
    textStart = EncodingChoice::bomLength(head);
    const QByteArrayView text = all.sliced(textStart);
    const qsizetype from = EncodingChoice::sampleStart(text);
    const QByteArrayView sample =
        from < 0 ? QByteArrayView()
                 : text.sliced(from, qMin(EncodingChoice::SampleBytes, text.size() - from));
    format = EncodingChoice::choose(head, sample);
    TextDecoder decoder(format.encoding);
    QString decoded;
    decoded.reserve(text.size());
    if (offsets)
        offsets->reserve(size_t(text.size()));
    decoder.decode(text, true, decoded, offsets);
    if (offsets) {
        // The decoder counts from the text's first byte; the snapshot from the file's.
        for (qint64 &at : *offsets)
            at += textStart;
    }
    return decoded;
}

} // namespace

QString CTextFile::Path() const
{
    return m_Path;
}

void CTextFile::setPath(const QString &path)
{
    m_Path = path;
}

bool CTextFile::ReadText(QString &text)
{
    text.clear();
    m_format = TextFormat();
    m_snapshot.reset();
    QByteArray bytes;
    if (!TextFileIo::readRegularFile(m_Path, bytes))
        return false;
    try {
        if (m_keepSnapshot) {
            auto snapshot = std::make_unique<TextSnapshot>();
            snapshot->text = decodeLossless(bytes, snapshot->format, snapshot->textStart,
                                            &snapshot->offsets);
            snapshot->format.lineEnd = TextCodec::dominantLineEnd(snapshot->text);
            snapshot->bytes = std::move(bytes);
            text = snapshot->text;
            m_format = snapshot->format;
            m_snapshot = std::move(snapshot);
        } else {
            text = decode(bytes, &m_format);
        }
    } catch (const std::bad_alloc &) {
        // A file whose text does not fit in memory is not read, like an unreadable one.
        text = QString();
        m_format = TextFormat();
        m_snapshot.reset();
        return false;
    }
    return true;
}

bool CTextFile::WriteText(const QString &text)
{
    return write(text, m_format) == WriteStatus::Written;
}

CTextFile::WriteStatus CTextFile::write(const QString &text, const TextFormat &format)
{
    // The snapshot lets the spans the user did not edit keep their very bytes.
    m_writeError = TextFileIo::WriteError::None;
    std::optional<TextSnapshot> written = EditedTextEncoder(format).encode(text, m_snapshot.get());
    if (!written)
        return WriteStatus::Unencodable;
    m_writeError = TextFileIo::replaceFile(m_Path, written->bytes);
    if (m_writeError != TextFileIo::WriteError::None)
        return WriteStatus::Failed;
    m_format = format;
    if (m_keepSnapshot)
        m_snapshot = std::make_unique<TextSnapshot>(*std::move(written));
    return WriteStatus::Written;
}

TextFileIo::WriteError CTextFile::lastWriteError() const
{
    return m_writeError;
}

QString CTextFile::lastWriteReason() const
{
    return TextFileIo::describe(m_writeError);
}

TextFormat CTextFile::format() const
{
    return m_format;
}

void CTextFile::setKeepSnapshot(bool keep)
{
    m_keepSnapshot = keep;
    if (!keep)
        m_snapshot.reset();
}

const TextSnapshot *CTextFile::snapshot() const
{
    return m_snapshot.get();
}

QString CTextFile::decode(const QByteArray &bytes, TextFormat *format)
{
    // The common case first, and without the line-end count the search does not need: valid
    // UTF-8 (UTF-8 whatever the sample) is decoded in one pass.
    if (!format && !QByteArrayView(bytes).startsWith(TextCodec::bom(Unicode::Utf8))
        && !bytes.contains('\x1B')) {
        QString text(bytes.size(), Qt::Uninitialized);
        char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
        char16_t *end = begin;
        if (TextCodec::decodeValidUtf8(bytes, end) == bytes.size()) {
            text.truncate(end - begin);
            return text;
        }
    }
    TextFormat found;
    qsizetype textStart = 0;
    QString text = decodeLossless(bytes, found, textStart, nullptr);
    if (format) {
        found.lineEnd = TextCodec::dominantLineEnd(text);
        *format = found;
    }
    return text;
}

QByteArray CTextFile::encode(const QString &text, const TextFormat &format, bool *ok)
{
    std::optional<QByteArray> bytes;
    const QByteArray &encoding = format.encoding.isEmpty() ? QByteArrayLiteral("UTF-8")
                                                           : format.encoding;
    if (const std::optional<Unicode> e = TextCodec::unicodeByName(encoding)) {
        bytes = TextCodec::encodeUnicode(text, *e);
        if (bytes && format.bom)
            bytes->prepend(TextCodec::bom(*e));
    } else if (TextCodec::isLatin1Name(encoding)) {
        bytes = TextCodec::encodeLatin1(text);
    } else {
        bytes = TextCodecIcu::encode(text, encoding.constData());
    }
    if (ok)
        *ok = bytes.has_value();
    return bytes.value_or(QByteArray());
}
