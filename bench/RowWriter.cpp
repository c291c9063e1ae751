/*
 * Gathers rows as UTF-8 bytes in one string and hands them to the descriptor once the string holds
 * 1 MiB, or when flush() or the destructor runs. Both row functions test the size only after their
 * closing line feed, so a flush finds whole rows in the buffer. The descriptor is neither opened
 * nor closed here and must stay open as long as the writer lives.
 */
#include "RowWriter.h"

#include <QByteArray>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr std::size_t FlushAt = 1 << 20;

long long writeSome(int fd, const char *p, std::size_t n)
{
#ifdef Q_OS_WIN
    // _write takes an unsigned int count, so one call gets at most 1 MiB and the loop in flush()
    // sends the rest.
    return ::_write(fd, p, unsigned(std::min<std::size_t>(n, FlushAt)));
#else
    return ::write(fd, p, n);
#endif
}

} // namespace

RowWriter::RowWriter(int fd) : Fd(fd)
{
#ifdef Q_OS_WIN
    ::_setmode(fd, _O_BINARY); // a text-mode descriptor would turn each LF into CR LF
#endif
    Buffer.reserve(FlushAt + 4096);
}

RowWriter::~RowWriter()
{
    flush();
}

void RowWriter::appendUtf8(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    Buffer.append(utf8.constData(), std::size_t(utf8.size()));
}

// Decimal with at least five digits, padded with leading zeros; longer numbers keep all digits.
void RowWriter::appendNumber(long long value)
{
    char digits[24];
    int n = 0;
    const bool negative = value < 0;
    // Negating as unsigned is defined even for the lowest long long, whose magnitude no long long
    // can hold.
    unsigned long long v = negative ? 0ULL - static_cast<unsigned long long>(value)
                                    : static_cast<unsigned long long>(value);
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < 5)
        digits[n++] = '0';
    if (negative)
        Buffer.push_back('-');
    // The digits lie lowest first: 12 is stored as 2, 1, 0, 0, 0 and comes out as 00012.
    while (n > 0)
        Buffer.push_back(digits[--n]);
}

void RowWriter::write(const QString &path, int vlngSelY, int vlngSelX, const QString &line)
{
    if (path != LastPath || LastPathUtf8.empty()) {
        LastPath = path;
        const QByteArray utf8 = path.toUtf8();
        LastPathUtf8.assign(utf8.constData(), std::size_t(utf8.size()));
    }
    Buffer += LastPathUtf8;
    Buffer.push_back('\t');
    // Widened first, so that adding 1 cannot overflow an int.
    appendNumber(static_cast<long long>(vlngSelY) + 1);
    Buffer.push_back('/');
    appendNumber(vlngSelX);
    Buffer.append(" |");
    appendUtf8(line);
    Buffer.push_back('\n');
    if (Buffer.size() >= FlushAt)
        flush();
}

void RowWriter::writeFormatted(const QString &path, const QString &rowText)
{
    appendUtf8(path);
    Buffer.push_back('\t');
    appendUtf8(rowText);
    Buffer.push_back('\n');
    if (Buffer.size() >= FlushAt)
        flush();
}

void RowWriter::flush()
{
    const char *p = Buffer.data();
    std::size_t left = Buffer.size();
    while (left > 0) {
        const long long written = writeSome(Fd, p, left);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            break; // a closed pipe: the reader wants no more rows
        }
        p += written;
        left -= std::size_t(written);
    }
    // Rows left after a failed write are dropped here too, not kept for the next flush.
    Buffer.clear();
}
