/*
 * The Windows side of the fixtures, with detours for Wine. Deep chains are made and removed
 * through long-form paths. Where Wine cannot make or remove a link, a shell script is run on the
 * Unix side, and a mark file tells when it has finished. Junctions are made by writing the reparse
 * data by hand.
 */
#include "WalkFixtures.h"

#include "NativePath.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>
#include <winioctl.h>

#include <cstring>
#include <vector>

namespace WalkFixtures {

namespace {

const wchar_t *wide(const QString &text)
{
    // The pointer leads into text's own buffer: it holds only while that string lives unchanged. A
    // temporary passed in lasts to the end of the full expression, long enough for one call.
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

std::wstring longForm(const QString &path)
{
    return NativePath::toWin32Long(native(path)).toStdWString();
}

bool exists(const QString &path)
{
    return ::GetFileAttributesW(longForm(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool removeTreeLong(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ::DeleteFileW(path.c_str()) != 0;
    // This test must come before the listing below, which would go through the link and delete
    // what its target holds.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) // the link itself, not where it leads
        return ::RemoveDirectoryW(path.c_str()) != 0 || ::DeleteFileW(path.c_str()) != 0;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    bool ok = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..")
                ok = removeTreeLong(path + L"\\" + name) && ok;
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    // RemoveDirectoryW takes only an empty folder, so the children go first and the search handle
    // is closed before it.
    return ::RemoveDirectoryW(path.c_str()) != 0 && ok;
}

using UnixName = char *(CDECL *)(LPCWSTR);

UnixName wineUnixName()
{
    // Null outside Wine, whose kernel32 alone exports this function; callers test for that.
    return reinterpret_cast<UnixName>(
        reinterpret_cast<void *>(::GetProcAddress(::GetModuleHandleW(L"kernel32"), "wine_get_unix_file_name")));
}

QString unixPath(UnixName unixName, const QString &path)
{
    char *name = unixName(wide(native(path)));
    return name ? QString::fromUtf8(name) : QString();
}

// Runs a shell script on the Unix side of Wine with args as $1, $2, ... Wine starts a Unix
// program given by its path on the Z: drive, but reports it ended before it has: the script
// leaves a mark when it is done, which is waited for. False when it did not finish.
bool runUnix(const QString &script, const QStringList &args, const QString &markFolder)
{
    const QString mark = native(markFolder) + QStringLiteral("\\.unix-done");
    const UnixName unixName = wineUnixName();
    if (!unixName)
        return false;
    const auto quoted = [](const QString &arg) { return QLatin1Char('"') + arg + QLatin1Char('"'); };
    // After -c, sh takes the next argument as $0, so the mark goes there and args start at $1.
    // Quotes in the script are escaped to survive the outer pair. The && means that a failed
    // script leaves no mark.
    QString command = QStringLiteral("Z:\\bin\\sh -c \"") + QString(script).replace(QLatin1Char('"'), QStringLiteral("\\\""))
        + QStringLiteral(" && touch \\\"$0\\\"\" ") + quoted(unixPath(unixName, mark));
    for (const QString &arg : args)
        command += QLatin1Char(' ') + quoted(arg);
    // CreateProcessW may write to its command line, so it needs a buffer of its own.
    std::wstring line = command.toStdWString();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    // Deleting the mark both detects it and clears it for the next call. A script that failed
    // costs the full wait, 1000 times 10 ms or about 10 seconds.
    for (int k = 0; k < 1000; ++k) {
        if (::DeleteFileW(wide(mark)))
            return true;
        ::Sleep(10);
    }
    return false;
}

bool unixSymlink(const QString &link, const QString &target)
{
    const UnixName unixName = wineUnixName();
    if (!unixName)
        return false;
    // A relative target stays relative, as the link resolves it from its own folder; only an
    // absolute one is translated to a Unix path.
    const QString targetName = QFileInfo(target).isRelative() ? QDir::fromNativeSeparators(target)
                                                              : unixPath(unixName, target);
    return runUnix(QStringLiteral("ln -s \"$1\" \"$2\""), {targetName, unixPath(unixName, link)},
                   QFileInfo(native(link)).absolutePath());
}

} // namespace

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

int deepLevels()
{
    return 600; // about 1200 characters: well past MAX_PATH (260)
}

QString makeChain(const QString &root, int depth, const QString &name, const QString &leaf, const QByteArray &bytes)
{
    QString path = native(root);
    // Every level is created by its whole path, so the long form is needed once the path passes
    // MAX_PATH.
    for (int k = 0; k < depth; ++k) {
        path += QLatin1Char('\\') + name;
        if (!::CreateDirectoryW(longForm(path).c_str(), nullptr))
            return QString();
    }
    const HANDLE file = ::CreateFileW(longForm(path + QLatin1Char('\\') + leaf).c_str(), GENERIC_WRITE, 0, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QString();
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && written == DWORD(bytes.size());
    // The handle is closed before ok is looked at, so a failed write does not leave it open.
    return ::CloseHandle(file) && ok ? path : QString();
}

bool removeTree(const QString &path)
{
    // Wine cannot remove a Unix link to a folder (it follows it), and a tree that holds one
    // leading back up would be removed for ever: the Unix side removes such trees.
    if (underWine()) {
        const UnixName unixName = wineUnixName();
        // The mark must lie outside the tree, or rm would take away its folder before touch runs.
        const QString parent = QFileInfo(native(path)).absolutePath();
        return unixName && runUnix(QStringLiteral("rm -rf \"$1\""), {unixPath(unixName, path)}, parent)
            && !exists(path);
    }
    return removeTreeLong(longForm(path));
}

int openHandles()
{
    DWORD count = 0;
    return ::GetProcessHandleCount(::GetCurrentProcess(), &count) ? int(count) : -1;
}

bool makeLink(const QString &link, const QString &target, bool folder)
{
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE;
    const QString nativeTarget = native(target);
    // The call's success is not enough, as Wine reports it without making a link; the link must
    // also be there.
    if (::CreateSymbolicLinkW(wide(native(link)), wide(nativeTarget), flags) && exists(link))
        return true;
    // Wine does not show a dangling link, so a link that cannot be seen still counts as made when
    // its target is missing too. filePath resolves a relative target from the link's folder and
    // leaves an absolute one as it is.
    return underWine() && unixSymlink(link, target) && (exists(link) || !exists(QFileInfo(link).dir().filePath(target)));
}

bool makeJunction(const QString &link, const QString &target)
{
    if (!::CreateDirectoryW(wide(native(link)), nullptr))
        return false;
    // Backup semantics are needed to open a folder at all, and the reparse flag makes the handle
    // stand for the folder itself.
    const HANDLE handle = ::CreateFileW(wide(native(link)), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    // The mount-point reparse data: the NT form of the target, then the form people read.
    const std::wstring substitute = L"\\??\\" + native(target).toStdWString();
    const std::wstring print = native(target).toStdWString();
    const size_t substituteBytes = substitute.size() * sizeof(wchar_t);
    const size_t printBytes = print.size() * sizeof(wchar_t);
    struct Header
    {
        DWORD tag;
        WORD dataLength;
        WORD reserved;
        WORD substituteOffset, substituteLength, printOffset, printLength;
    };
    // Each name is followed by a terminator that the zeroed buffer supplies and the lengths leave
    // out. For C:\t the names take 16 and 8 bytes, so pathBytes is 16 + 2 + 8 + 2 = 28, the print
    // name starts at 18, and dataLength is 36: the four offset and length words (8 bytes) plus the
    // names.
    const size_t pathBytes = substituteBytes + sizeof(wchar_t) + printBytes + sizeof(wchar_t);
    std::vector<char> buffer(sizeof(Header) + pathBytes, 0);
    Header header{IO_REPARSE_TAG_MOUNT_POINT, WORD(8 + pathBytes), 0, 0, WORD(substituteBytes),
                  WORD(substituteBytes + sizeof(wchar_t)), WORD(printBytes)};
    std::memcpy(buffer.data(), &header, sizeof header);
    std::memcpy(buffer.data() + sizeof header, substitute.data(), substituteBytes);
    std::memcpy(buffer.data() + sizeof header + substituteBytes + sizeof(wchar_t), print.data(), printBytes);
    DWORD returned = 0;
    const bool ok = ::DeviceIoControl(handle, FSCTL_SET_REPARSE_POINT, buffer.data(), DWORD(buffer.size()), nullptr, 0,
                                      &returned, nullptr);
    ::CloseHandle(handle);
    // Without its reparse data the link is a plain empty folder, so it is taken away again.
    if (!ok)
        ::RemoveDirectoryW(wide(native(link)));
    return ok;
}

bool underWine()
{
    // ntdll is loaded in every Windows process, so the handle is at hand without loading it; only
    // Wine's exports this name.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll"), "wine_get_version") != nullptr;
}

} // namespace WalkFixtures
