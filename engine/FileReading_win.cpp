#include "FileReading.h"

#include "NativePath.h"

#include <qt_windows.h>

#include <algorithm>

namespace FileReading {

Handle openForReading(const QString &path, qint64 &size)
{
    // The long form reaches a path of any length and names each file exactly as listed. Full
    // sharing: a file another program has open, even for writing or deleting, is still read.
    const QString native = NativePath::toWin32Long(path);
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return NoFile;
    // Only a file on disk: a device, pipe or console would block or never end. A folder
    // cannot be opened without FILE_FLAG_BACKUP_SEMANTICS; it is checked for still. One query
    // gives that and the size (GetFileInformationByHandle would also ask for the volume's
    // serial number, which costs more than the rest of the open together under Wine).
    FILE_STANDARD_INFO info;
    if (::GetFileType(file) != FILE_TYPE_DISK
        || !::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info) || info.Directory) {
        ::CloseHandle(file);
        return NoFile;
    }
    size = qint64(info.EndOfFile.QuadPart);
    return file;
}

void closeFile(Handle file)
{
    ::CloseHandle(file);
}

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
