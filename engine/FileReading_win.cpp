#include "FileReading.h"

#include "NativePath.h"

#include <qt_windows.h>

#include <algorithm>

namespace FileReading {

qint64 readFully(Handle file, char *to, qint64 n, qint64 endHint, qint64 offset)
{
    // One ReadFile moves at most a DWORD; a chunk of 1 GiB keeps well below it.
    constexpr qint64 MaxPiece = qint64(1) << 30;
    qint64 filled = 0;
    while (filled < n) {
        OVERLAPPED at = {};
        const quint64 from = quint64(offset + filled);
        at.Offset = DWORD(from & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(from >> 32);
        DWORD got = 0;
        const DWORD want = DWORD(std::min(n - filled, MaxPiece));
        if (!::ReadFile(file, to + filled, want, &got, &at)) {
            // At or past the end, a read at an offset fails with this instead of reading 0.
            if (::GetLastError() == ERROR_HANDLE_EOF)
                break;
            return -1;
        }
        if (got == 0)
            break;
        filled += qint64(got);
        if (filled == endHint)
            break;
    }
    return filled;
}

} // namespace FileReading
