#include "RegularFile.h"

#include "NativePath.h"

#include <qt_windows.h>

#include <algorithm>

namespace RegularFile {

namespace {

Failure failureOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return Failure::Missing;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
        return Failure::Denied;
    default:
        return Failure::Other;
    }
}

} // namespace

Opened openForReading(const QString &path, Look)
{
    Opened opened;
    if (path.isEmpty()) {
        opened.failure = Failure::Missing;
        return opened;
    }
    // The long form reaches a path of any length and names each file exactly as listed.
    // Opening has no effect of its own here, so Look::PathFirst needs no look at the path.
    const QString native = NativePath::toWin32Long(path);
    const HANDLE file = ::CreateFileW(reinterpret_cast<const wchar_t *>(native.utf16()), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        opened.failure = failureOf(error);
        // A folder refuses an open without FILE_FLAG_BACKUP_SEMANTICS as access denied.
        if (error == ERROR_ACCESS_DENIED) {
            const DWORD attributes = ::GetFileAttributesW(reinterpret_cast<const wchar_t *>(native.utf16()));
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
                opened.failure = Failure::NotRegular;
        }
        return opened;
    }
    // Only a file on disk: a device, pipe or console would block or never end. A folder
    // cannot be opened without FILE_FLAG_BACKUP_SEMANTICS; it is checked for still. One query
    // gives that and the size (GetFileInformationByHandle would also ask for the volume's
    // serial number, which costs more than the rest of the open together under Wine).
    FILE_STANDARD_INFO info;
    if (::GetFileType(file) != FILE_TYPE_DISK) {
        opened.failure = Failure::NotRegular;
    } else if (!::GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info)) {
        opened.failure = failureOf(::GetLastError());
    } else if (info.Directory) {
        opened.failure = Failure::NotRegular;
    } else {
        opened.handle = file;
        opened.size = qint64(info.EndOfFile.QuadPart);
        opened.failure = Failure::None;
        return opened;
    }
    ::CloseHandle(file);
    return opened;
}

void close(Handle file)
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

} // namespace RegularFile
