/*
 * Turns stored result rows into UTF-8 bytes at the end of a caller's string, as plain text, CSV or
 * JSON lines. For each row, append takes the fixed pieces from layoutOf, writes the numbers
 * directly and gets the path and line text through encoded, which reruns encodeField only when the
 * field's index changes. The writers beneath are unchecked: they store through a bare pointer and
 * return the new end, so mostBytesOf must have sized the buffer first.
 */
#include "ResultRowEncoder.h"

#include <QChar>
#include <QString>
#include <QStringView>

#include <charconv>
#include <type_traits>

namespace {

// What a format writes around the fields of a row.
struct Layout
{
    std::string_view open, afterPath, afterLine, afterColumn, close;
};

const Layout &layoutOf(ResultFormat format)
{
    static const Layout text{"", ":", ":", ":", "\n"};
    static const Layout csv{"", ",", ",", ",", "\r\n"};
    // The quotes around the two strings are not here because encodeField writes them with the
    // field; a row comes out as {"path":"a.c","line":3,"column":5,"text":"x"}.
    static const Layout json{R"({"path":)", R"(,"line":)", R"(,"column":)", R"(,"text":)", "}\n"};
    switch (format) {
    case ResultFormat::Csv:
        return csv;
    case ResultFormat::JsonLines:
        return json;
    case ResultFormat::Text:
        break;
    }
    return text;
}

constexpr char hexDigits[] = "0123456789abcdef";

char *putEscapedUnit(char16_t unit, char *p)
{
    *p++ = '\\';
    *p++ = 'u';
    for (int shift = 12; shift >= 0; shift -= 4)
        *p++ = hexDigits[(unit >> shift) & 0xF];
    return p;
}

char *putReplacementCharacter(char16_t, char *p)
{
    *p++ = char(0xEF);
    *p++ = char(0xBF);
    *p++ = char(0xBD);
    return p;
}

// The text as UTF-8 at p: each ASCII character through ascii(c, p), each lone surrogate
// through lone(unit, p), both returning the new end. Returns the end. At most three bytes a
// UTF-16 unit (two a Latin-1 character) beyond what ascii and lone write.
template <typename Ascii, typename Lone>
char *encode(QAnyStringView text, char *p, Ascii ascii, Lone lone)
{
    return text.visit([&](auto view) -> char * {
        using View = decltype(view);
        if constexpr (std::is_same_v<View, QLatin1StringView>) {
            for (const char ch : view) {
                // char may be signed, and then 0xE9 would be negative and pass for ASCII; as uchar
                // it becomes the two bytes C3 A9.
                const auto c = uchar(ch);
                if (c < 0x80) {
                    p = ascii(char(c), p);
                } else {
                    *p++ = char(0xC0 | (c >> 6));
                    *p++ = char(0x80 | (c & 0x3F));
                }
            }
            return p;
        } else if constexpr (std::is_same_v<View, QStringView>) {
            const char16_t *units = view.utf16();
            const qsizetype length = view.size();
            for (qsizetype i = 0; i < length; ++i) {
                const char16_t c = units[i];
                if (c < 0x80) {
                    p = ascii(char(c), p);
                } else if (c < 0x800) {
                    *p++ = char(0xC0 | (c >> 6));
                    *p++ = char(0x80 | (c & 0x3F));
                } else if (!QChar::isSurrogate(c)) {
                    *p++ = char(0xE0 | (c >> 12));
                    *p++ = char(0x80 | ((c >> 6) & 0x3F));
                    *p++ = char(0x80 | (c & 0x3F));
                } else if (QChar::isHighSurrogate(c) && i + 1 < length && QChar::isLowSurrogate(units[i + 1])) {
                    // Taking the low half here steps over it, so the loop does not meet it again
                    // as a lone one. D83D DE00 is U+1F600 and gives F0 9F 98 80.
                    const char32_t code = QChar::surrogateToUcs4(c, units[++i]);
                    *p++ = char(0xF0 | (code >> 18));
                    *p++ = char(0x80 | ((code >> 12) & 0x3F));
                    *p++ = char(0x80 | ((code >> 6) & 0x3F));
                    *p++ = char(0x80 | (code & 0x3F));
                } else {
                    p = lone(c, p);
                }
            }
            return p;
        } else {
            // The rows hold Latin-1 or UTF-16 only; a UTF-8 view goes through UTF-16.
            const QString wide = view.toString();
            return encode(QStringView(wide), p, ascii, lone);
        }
    });
}

char *putPlain(char c, char *p)
{
    *p++ = c;
    return p;
}

// Inside a quoted CSV field (an unquoted one holds no quote).
char *putCsvCharacter(char c, char *p)
{
    if (c == '"')
        *p++ = '"';
    *p++ = c;
    return p;
}

char *putJsonCharacter(char c, char *p)
{
    const auto escaped = [p](char letter) {
        p[0] = '\\';
        p[1] = letter;
        return p + 2;
    };
    switch (c) {
    case '"':
        return escaped('"');
    case '\\':
        return escaped('\\');
    case '\b':
        return escaped('b');
    case '\f':
        return escaped('f');
    case '\n':
        return escaped('n');
    case '\r':
        return escaped('r');
    case '\t':
        return escaped('t');
    default:
        // JSON allows no raw control character in a string, so those without a short letter above
        // take the six-byte form.
        if (uchar(c) < 0x20)
            return putEscapedUnit(char16_t(c), p);
        *p++ = c;
        return p;
    }
}

unsigned unitOf(char c) { return uchar(c); }
unsigned unitOf(QChar c) { return c.unicode(); }

// The opening quote precedes the field's first byte, so the text is scanned before any of it is
// written.
bool csvNeedsQuotes(QAnyStringView text)
{
    return text.visit([](auto view) {
        for (const auto c : view) {
            const unsigned unit = unitOf(c);
            if (unit == ',' || unit == '"' || unit == '\r' || unit == '\n')
                return true;
        }
        return false;
    });
}

// The most bytes a format writes for one UTF-16 unit (a JSON escape "\u001f" is six), and
// for the quotes around a field.
size_t mostBytesOf(ResultFormat format, qsizetype units)
{
    // Three also covers a doubled CSV quote (two bytes) and a surrogate pair (four bytes for two
    // units). Ten units reserve 62 bytes for JSON and 32 otherwise.
    return size_t(units) * (format == ResultFormat::JsonLines ? 6 : 3) + 2;
}

char *encodeField(ResultFormat format, QAnyStringView text, char *p)
{
    switch (format) {
    case ResultFormat::Csv:
        if (!csvNeedsQuotes(text))
            return encode(text, p, putPlain, putReplacementCharacter);
        *p++ = '"';
        p = encode(text, p, putCsvCharacter, putReplacementCharacter);
        *p++ = '"';
        return p;
    case ResultFormat::JsonLines:
        *p++ = '"';
        p = encode(text, p, putJsonCharacter, putEscapedUnit);
        *p++ = '"';
        return p;
    case ResultFormat::Text:
        break;
    }
    return encode(text, p, putPlain, putReplacementCharacter);
}

void appendNumber(std::string &out, qint64 value)
{
    // A qint64 takes at most 20 characters with its sign, so to_chars cannot run out of room. It
    // writes no terminating zero, hence the append up to result.ptr.
    char digits[24];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, result.ptr);
}

} // namespace

ResultRowEncoder::ResultRowEncoder(ResultFormat format)
    : m_format(format)
{
}

QByteArrayView ResultRowEncoder::header() const
{
    // append never writes this line; the caller puts it out once, ahead of the rows. The view
    // refers to a literal, so it outlives the encoder.
    if (m_format == ResultFormat::Csv)
        return QByteArrayView("path,line,column,text\r\n");
    return {};
}

const std::string &ResultRowEncoder::encoded(Field &field, qsizetype index, QAnyStringView text)
{
    if (field.index == index)
        return field.bytes;
    field.index = index;
    // Grown to the worst case for the unchecked writers, then cut to the bytes written. Shrinking
    // keeps the capacity, so later fields of similar length need no new allocation.
    field.bytes.resize(mostBytesOf(m_format, text.size()));
    char *begin = field.bytes.data();
    field.bytes.resize(size_t(encodeField(m_format, text, begin) - begin));
    return field.bytes;
}

void ResultRowEncoder::append(const ResultRows &rows, qsizetype row, std::string &out)
{
    const ResultRows::Parts parts = rows.parts(row);
    const Layout &layout = layoutOf(m_format);
    out += layout.open;
    // Path and line text have a Field each, so encoding one does not drop the other. The bytes are
    // copied to out at once, as a later call on the same Field may overwrite them.
    out += encoded(m_path, parts.path, rows.path(row));
    out += layout.afterPath;
    appendNumber(out, parts.lineNumber);
    out += layout.afterLine;
    appendNumber(out, parts.column);
    out += layout.afterColumn;
    out += encoded(m_line, parts.line, parts.lineText);
    out += layout.close;
}
