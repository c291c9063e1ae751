#include "CTextFile.h"

#include "EditedTextEncoder.h"
#include "TextCodec.h"
#include "TextCodecIcu.h"
#include "TextFileIo.h"

#include <cstring>
#include <new>

namespace {

using TextCodec::Unicode;

bool isLatin1(QByteArrayView encoding)
{
    return encoding.compare("ISO-8859-1", Qt::CaseInsensitive) == 0
        || encoding.compare("latin1", Qt::CaseInsensitive) == 0;
}

// The first reading of bytes that gives them back exactly when the text is encoded again.
QString decodeLossless(const QByteArray &bytes, TextFormat &format)
{
    format = TextFormat();
    // UTF-32 LE before UTF-16 LE: its BOM begins with the other's.
    for (Unicode e : {Unicode::Utf8, Unicode::Utf32LE, Unicode::Utf32BE, Unicode::Utf16LE,
                      Unicode::Utf16BE}) {
        const QByteArrayView bom = TextCodec::bom(e);
        if (!QByteArrayView(bytes).startsWith(bom))
            continue;
        if (std::optional<QString> text = TextCodec::decodeUnicode(
                QByteArrayView(bytes).sliced(bom.size()), e)) {
            format.encoding = TextCodec::name(e);
            format.bom = true;
            return *std::move(text);
        }
    }
    if (std::optional<QString> text = TextCodec::decodeUnicode(bytes, Unicode::Utf8))
        return *std::move(text);
    // A NUL byte marks a binary file: no legacy text has one, and the detector's guess on such
    // bytes would only hide the ASCII strings in it.
    if (!std::memchr(bytes.constData(), 0, size_t(bytes.size()))) {
        for (const QByteArray &name : TextCodecIcu::detect(bytes)) {
            if (isLatin1(name))
                break;
            if (std::optional<QString> text = TextCodecIcu::decodeExact(bytes, name.constData())) {
                format.encoding = name;
                return *std::move(text);
            }
        }
    }
    format.encoding = QByteArrayLiteral("ISO-8859-1");
    return TextCodec::decodeLatin1(bytes);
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
    QByteArray bytes;
    if (!TextFileIo::readRegularFile(m_Path, bytes))
        return false;
    try {
        text = decode(bytes, &m_format);
    } catch (const std::bad_alloc &) {
        // A file whose text does not fit in memory is not read, like an unreadable one.
        text = QString();
        m_format = TextFormat();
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
    std::optional<TextSnapshot> written = EditedTextEncoder(format).encode(text, m_snapshot.get());
    if (!written)
        return WriteStatus::Unencodable;
    if (!TextFileIo::replaceFile(m_Path, written->bytes))
        return WriteStatus::Failed;
    m_format = format;
    if (m_keepSnapshot)
        m_snapshot = std::make_unique<TextSnapshot>(*std::move(written));
    return WriteStatus::Written;
}

TextFormat CTextFile::format() const
{
    return m_format;
}

QString CTextFile::decode(const QByteArray &bytes, TextFormat *format)
{
    // The common case first, and without the line-end count the search does not need.
    if (!format && !QByteArrayView(bytes).startsWith(TextCodec::bom(Unicode::Utf8))
        && TextCodec::isValidUtf8(bytes))
        return QString::fromUtf8(bytes);
    TextFormat found;
    QString text = decodeLossless(bytes, found);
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
    } else if (isLatin1(encoding)) {
        bytes = TextCodec::encodeLatin1(text);
    } else {
        bytes = TextCodecIcu::encode(text, encoding.constData());
    }
    if (ok)
        *ok = bytes.has_value();
    return bytes.value_or(QByteArray());
}
