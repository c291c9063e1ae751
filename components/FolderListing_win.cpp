#include "FolderListing.h"

#include "NativePath.h"

#include <windows.h>

#include <algorithm>

namespace FolderListing {

namespace {

const wchar_t *wide(const QString &text)
{
    return reinterpret_cast<const wchar_t *>(text.utf16());
}

// Code-point order on UTF-16: a unit from U+E000 up sorts above the surrogates, which carry
// the code points above U+FFFF. An unpaired surrogate sorts as a pair would.
char16_t orderKey(char16_t unit)
{
    if (unit >= 0xE000)
        return char16_t(unit - 0x800);
    if (unit >= 0xD800)
        return char16_t(unit + 0x2000);
    return unit;
}

bool before(const CFile::Entry &a, const CFile::Entry &b)
{
    return std::lexicographical_compare(a.name.cbegin(), a.name.cend(), b.name.cbegin(), b.name.cend(),
                                        [](QChar x, QChar y) { return orderKey(x.unicode()) < orderKey(y.unicode()); });
}

// A folder whose reparse point names another place (a symbolic link, a junction, a mount
// point) is not walked into: it may lead back up the tree. A folder with another tag (a
// cloud-file placeholder, say) holds its own entries; an unknown tag (0, which Wine gives
// for every link) counts as a link.
bool walkedInto(DWORD attributes, DWORD tag)
{
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    return !(attributes & FILE_ATTRIBUTE_REPARSE_POINT) || (tag != 0 && !IsReparseTagNameSurrogate(tag));
}

// What the entry at path leads to: a file when it opens, through its links, as a file.
bool opensAsFile(const QString &path)
{
    const HANDLE handle = ::CreateFileW(wide(path), FILE_READ_ATTRIBUTES,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false; // a dangling link
    BY_HANDLE_FILE_INFORMATION info;
    const bool file = ::GetFileInformationByHandle(handle, &info)
        && !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && ::GetFileType(handle) == FILE_TYPE_DISK;
    ::CloseHandle(handle);
    return file;
}


// Whether the folder at its long path may be entered as a folder met during the walk: it is
// one, and not a link (it may have been replaced by one since it was listed).
bool enterable(const QString &longFolder)
{
    const DWORD attributes = ::GetFileAttributesW(wide(longFolder));
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return true;
    // Rare: only the folder's own entry tells its tag.
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileExW(wide(longFolder), FindExInfoBasic, &data, FindExSearchNameMatch,
                                           nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    ::FindClose(find);
    return walkedInto(data.dwFileAttributes, data.dwReserved0);
}

bool isDot(const wchar_t *name)
{
    return name[0] == L'.' && (name[1] == 0 || (name[1] == L'.' && name[2] == 0));
}

bool isFolder(const QString &longFolder)
{
    const DWORD attributes = ::GetFileAttributesW(wide(longFolder));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

} // namespace

int kindOf(unsigned long attributes, unsigned long tag, const std::function<bool()> &opensAsFile)
{
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return walkedInto(attributes, tag) ? CFile::Folder : CFile::Other;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return CFile::File;
    if (tag != 0 && !IsReparseTagNameSurrogate(tag))
        return CFile::File; // its data is its own (compressed, deduplicated, a cloud file)
    // A link without the folder flag: a file when its target is one.
    return opensAsFile() ? CFile::File : CFile::Other;
}

bool list(const QString &folder, std::vector<CFile::Entry> &entries, bool followLink)
{
    // Always the long form: it reaches any depth, and names exactly what the system listed
    // (a name ending in a dot or a space, too).
    const QString longFolder = NativePath::toWin32Long(folder);
    if (!followLink && !enterable(longFolder))
        return false;
    // No separator doubled (a drive root has its own): the long form takes the path as it is.
    const QString prefix = longFolder.endsWith(QLatin1Char('\\')) ? longFolder : longFolder + QLatin1Char('\\');
    const QString pattern = prefix + QLatin1Char('*');
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileExW(wide(pattern), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                           FIND_FIRST_EX_LARGE_FETCH);
    if (find == INVALID_HANDLE_VALUE) {
        // Nothing matched: an empty drive root (it has no "." or ".."), else not a folder.
        return ::GetLastError() == ERROR_FILE_NOT_FOUND && isFolder(longFolder);
    }
    const size_t first = entries.size();
    do {
        if (isDot(data.cFileName))
            continue;
        // The units as the system gives them: QString takes UTF-16 as it is, unpaired
        // surrogates too.
        QString name(reinterpret_cast<const QChar *>(data.cFileName), qsizetype(wcslen(data.cFileName)));
        const int kind = kindOf(data.dwFileAttributes, data.dwReserved0,
                                [&] { return opensAsFile(prefix + name); });
        entries.push_back({std::move(name), kind});
    } while (::FindNextFileW(find, &data));
    const bool complete = ::GetLastError() == ERROR_NO_MORE_FILES;
    ::FindClose(find);
    if (!complete) {
        entries.resize(first);
        return false;
    }
    std::sort(entries.begin() + std::ptrdiff_t(first), entries.end(), before);
    return true;
}

OtherKind otherKindOf(const QString &path)
{
    // A reparse point without the folder flag that does not open as a file leads nowhere
    // (kindOf); one with it is a link, junction or mount point, whatever it names.
    const DWORD attributes = ::GetFileAttributesW(wide(NativePath::toWin32Long(path)));
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return OtherKind::FolderLink;
    return OtherKind::Dangling;
}

bool beyondPathLimit(const QString &path)
{
    // An extended-length path holds 32767 units with its terminating NUL; a folder is listed
    // by its path and "\*".
    constexpr qsizetype longest = 32767 - 1 - 2;
    return NativePath::toWin32Long(path).size() > longest;
}

QChar separator()
{
    return QLatin1Char('\\');
}

QString withSeparator(const QString &folder)
{
    if (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + QLatin1Char('\\');
}

qsizetype withSeparatorLength(QStringView folder)
{
    return folder.size() + (folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')) ? 0 : 1);
}

qsizetype nameStart(QStringView path)
{
    // A name holds neither; a root as given may end with either.
    return std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/'))) + 1;
}

// Each folder is listed by its path: nothing to keep between the levels.
struct Walk::Folders
{
};

Walk::Walk() = default;

Walk::~Walk() = default;

bool Walk::enterRoot(const QString &root, std::vector<CFile::Entry> &entries)
{
    return list(root, entries, true);
}

bool Walk::enter(const QString &path, const QString &, std::vector<CFile::Entry> &entries)
{
    return list(path, entries, false);
}

void Walk::leave()
{
}

} // namespace FolderListing
