#include "TextFileIo.h"
#include "TextFileIo_p.h"

#include "NativePath.h"
#include "RegularFile.h"

#include <QRandomGenerator>

#include <qt_windows.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace TextFileIo {

namespace {

class Handle
{
public:
    explicit Handle(HANDLE handle) : m_handle(handle) {}
    ~Handle() { close(); }
    Handle(const Handle &) = delete;
    Handle &operator=(const Handle &) = delete;
    HANDLE get() const { return m_handle; }
    bool isValid() const { return m_handle != INVALID_HANDLE_VALUE; }
    bool close()
    {
        const bool closed = !isValid() || CloseHandle(m_handle);
        m_handle = INVALID_HANDLE_VALUE;
        return closed;
    }

private:
    HANDLE m_handle;
};

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

std::wstring wide(const QString &path)
{
    return path.toStdWString();
}

// A path's folder and name, split at its last backslash (the long form has no other separator).
QString folderOf(const QString &longForm)
{
    return longForm.left(longForm.lastIndexOf(u'\\'));
}

QString nameOf(const QString &longForm)
{
    return longForm.mid(longForm.lastIndexOf(u'\\') + 1);
}

bool isRegular(const BY_HANDLE_FILE_INFORMATION &info)
{
    return (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

// The open handle names a file on a disk, not a folder, pipe, console or other device.
bool isRegularFile(HANDLE file, BY_HANDLE_FILE_INFORMATION &info)
{
    return GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &info) && isRegular(info);
}

// WriteFile takes at most a DWORD's count; smaller pieces keep each call short.
constexpr qint64 Piece = 1 << 24;

bool writeAll(HANDLE file, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        OVERLAPPED at{};
        at.Offset = DWORD(quint64(done) & 0xFFFFFFFF);
        at.OffsetHigh = DWORD(quint64(done) >> 32);
        DWORD n = 0;
        if (!WriteFile(file, bytes.constData() + done, DWORD(qMin(bytes.size() - done, Piece)), &n, &at))
            return false;
        if (n == 0) {
            SetLastError(ERROR_DISK_FULL);
            return false;
        }
        done += n;
    }
    return true;
}

bool readAll(HANDLE file, QByteArray &bytes)
{
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const qint64 n = RegularFile::readFully(file, buffer, sizeof buffer, -1, bytes.size());
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        bytes.append(buffer, qsizetype(n));
    }
}

bool setLength(HANDLE file, qint64 length)
{
    LARGE_INTEGER at;
    at.QuadPart = length;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
}

} // namespace

ReadResult readRegularFile(const QString &path, QByteArray &bytes, qint64 maxBytes)
{
    bytes.clear();
    if (path.isEmpty())
        return ReadResult::Failed;
    // Shared for reading, writing and deleting: a file another editor holds open is still read.
    const RegularFile::Opened opened = RegularFile::openForReading(path, RegularFile::Look::PathFirst);
    if (opened.handle == RegularFile::NoFile)
        return ReadResult::Failed;
    const Handle file(opened.handle);
    return detail::readBounded(opened.size, maxBytes, bytes, [&file](char *data, qint64 count, qint64 offset) {
        return RegularFile::readFully(file.get(), data, count, -1, offset);
    });
}

namespace {

WriteError errorOf(DWORD error)
{
    switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_FILE_TOO_LARGE:
        return WriteError::DiskFull;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_NETPATH:
    case ERROR_DELETE_PENDING:
        return WriteError::Gone;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
        return WriteError::InUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return WriteError::ReadOnlyFile;
    default:
        return WriteError::Other;
    }
}

WriteError lastError()
{
    return errorOf(GetLastError());
}

bool isPermissionError(DWORD error)
{
    return error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT || error == ERROR_PRIVILEGE_NOT_HELD;
}

QString randomName(const QString &folder, const QString &prefix)
{
    return folder + u'\\' + prefix + QString::number(QRandomGenerator::system()->generate64(), 36);
}

// A new hidden file with an unused name beginning with prefix in folder, open for writing;
// its full name in name. Invalid with the last error set on failure.
HANDLE createUnique(const QString &folder, const QString &prefix, QString &name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = randomName(folder, prefix);
        const HANDLE file = CreateFileW(wide(name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS)
            return file;
    }
    SetLastError(ERROR_FILE_EXISTS);
    return INVALID_HANDLE_VALUE;
}

// A name in folder that no file has, beginning with prefix.
QString unusedName(const QString &folder, const QString &prefix)
{
    QString name;
    do
        name = randomName(folder, prefix);
    while (GetFileAttributesW(wide(name).c_str()) != INVALID_FILE_ATTRIBUTES);
    return name;
}

// A file made by createUnique, removed when the object ends unless kept.
class TempFile
{
public:
    TempFile() = default;
    ~TempFile() { remove(); }
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;

    bool create(const QString &folder, const QString &prefix)
    {
        remove();
        QString name;
        auto file = std::make_unique<Handle>(createUnique(folder, prefix, name));
        if (!file->isValid())
            return false; // the name tried last may be another's file: it is not removed
        m_file = std::move(file);
        m_name = name;
        return true;
    }
    HANDLE handle() const { return m_file ? m_file->get() : INVALID_HANDLE_VALUE; }
    const QString &name() const { return m_name; }
    // Written, flushed and closed: the content is on the disk before the name is used.
    bool fill(const QByteArray &bytes)
    {
        return writeAll(handle(), bytes) && FlushFileBuffers(handle()) && m_file->close();
    }
    // The name is in use by something else now (renamed away, or the file is kept on purpose).
    void keep()
    {
        m_file.reset();
        m_name.clear();
    }

    void discard() { remove(); }

private:
    void remove()
    {
        m_file.reset();
        if (!m_name.isEmpty()) {
            SetFileAttributesW(wide(m_name).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(wide(m_name).c_str());
            m_name.clear();
        }
    }

    std::unique_ptr<Handle> m_file;
    QString m_name;
};

// The file a save writes, a symbolic link at the end of the path followed: the link stays a
// link and its target is what is replaced.
struct Target
{
    QString path; // long form
    bool exists = false;
};

// The name the open handle's file has at the end of all links, in the long form; empty when
// the system cannot tell one (a volume without a drive letter).
QString finalName(HANDLE file)
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(file, name.data(), DWORD(name.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0)
            return QString();
        if (n < name.size()) {
            name.resize(n);
            return NativePath::toWin32Long(QString::fromStdWString(name));
        }
        name.resize(n + 1);
    }
}

WriteError locate(const QString &path, Target &target)
{
    target.path = NativePath::toWin32Long(path);
    const DWORD attributes = GetFileAttributesW(wide(target.path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = GetLastError();
        target.exists = false;
        return error == ERROR_FILE_NOT_FOUND ? WriteError::None : errorOf(error);
    }
    target.exists = true;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return WriteError::NotRegularFile;
    // The handle follows links; the name it ends at is the file to replace. Asked of every
    // file, not only of reparse points: under Wine a Unix symbolic link shows as a plain file.
    const Handle file(CreateFileW(wide(target.path).c_str(), 0, ShareAll, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.isValid()) {
        // A link to a removed file is not made a file again.
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? WriteError::Gone : errorOf(error);
    }
    const QString resolved = finalName(file.get());
    if (resolved.isEmpty())
        return attributes & FILE_ATTRIBUTE_REPARSE_POINT ? lastError() : WriteError::None;
    target.path = resolved;
    const DWORD finalAttributes = GetFileAttributesW(wide(resolved).c_str());
    if (finalAttributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    return finalAttributes & FILE_ATTRIBUTE_DIRECTORY ? WriteError::NotRegularFile : WriteError::None;
}

// A new file: written under a temporary name and renamed to its own.
WriteError createFile(const Target &target, const QByteArray &bytes)
{
    TempFile temp;
    if (!temp.create(folderOf(target.path), QStringLiteral(".ktr-save-"))) {
        const DWORD error = GetLastError();
        return isPermissionError(error) ? WriteError::ReadOnlyFolder : errorOf(error);
    }
    if (!temp.fill(bytes) || !SetFileAttributesW(wide(temp.name()).c_str(), FILE_ATTRIBUTE_NORMAL)
        || !MoveFileExW(wide(temp.name()).c_str(), wide(target.path).c_str(), MOVEFILE_WRITE_THROUGH))
        return lastError();
    temp.keep();
    return WriteError::None;
}

// The attributes a save keeps. The archive bit is the system's own: set when content changes.
constexpr DWORD KeptAttributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Writes the new content to a hidden file beside the original and lets ReplaceFileW put it in
// the original's place, which gives it the original's attributes, security descriptor,
// creation time and alternate streams. Nothing when the original cannot be replaced so (its
// folder takes no new file, the original may not be deleted or renamed, another program holds
// it without sharing deletion): the caller writes in place then. Else the outcome.
std::optional<WriteError> replaceByRename(const Target &target, DWORD attributes, const QByteArray &bytes)
{
    const QString folder = folderOf(target.path);
    TempFile temp;
    if (!temp.create(folder, QStringLiteral(".ktr-save-"))) {
        const DWORD error = GetLastError();
        if (isPermissionError(error))
            return std::nullopt;
        return errorOf(error);
    }
    if (!temp.fill(bytes))
        return lastError();
    // Under a backup name the original outlives any failure of the move; it is removed after.
    const QString backup = unusedName(folder, QStringLiteral(".ktr-old-"));
    if (!ReplaceFileW(wide(target.path).c_str(), wide(temp.name()).c_str(), wide(backup).c_str(),
                      REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            // The original is under the backup name: it goes back, or stays there if it cannot.
            if (!MoveFileExW(wide(backup).c_str(), wide(target.path).c_str(), MOVEFILE_WRITE_THROUGH))
                return WriteError::Other;
            return std::nullopt;
        }
        if (error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT
            || error == ERROR_SHARING_VIOLATION || isPermissionError(error))
            return std::nullopt;
        return errorOf(error);
    }
    temp.keep();
    SetFileAttributesW(wide(backup).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(wide(backup).c_str());
    // ReplaceFileW gives the new file the original's attributes; where the system does not
    // (Wine), they are given here.
    const DWORD now = GetFileAttributesW(wide(target.path).c_str());
    if (now != INVALID_FILE_ATTRIBUTES && (now & KeptAttributes) != (attributes & KeptAttributes))
        SetFileAttributesW(wide(target.path).c_str(),
                           (now & ~KeptAttributes & ~FILE_ATTRIBUTE_NORMAL) | (attributes & KeptAttributes)
                               | FILE_ATTRIBUTE_ARCHIVE);
    return WriteError::None;
}

// The user's temp folder, for the copy of a file whose own folder takes no new file.
QString tempFolder()
{
    wchar_t buffer[MAX_PATH + 1];
    const DWORD n = GetTempPathW(MAX_PATH + 1, buffer);
    if (n == 0 || n > MAX_PATH)
        return QString();
    QString folder = QString::fromWCharArray(buffer, int(n));
    while (folder.endsWith(u'\\'))
        folder.chop(1);
    return NativePath::toWin32Long(folder);
}

// A flushed copy of a file's old content, beside it or in the user's temp folder, removed when
// the object ends unless kept.
class OldContentCopy
{
public:
    WriteError make(const Target &target, const QByteArray &old)
    {
        // The name tells what it is a copy of, should it be left behind by a crash.
        const QString prefix = u'.' + nameOf(target.path).left(64) + QStringLiteral(".ktr-old-");
        DWORD error = ERROR_ACCESS_DENIED;
        if (tryIn(folderOf(target.path), prefix, old, error))
            return WriteError::None;
        if (!isPermissionError(error))
            return errorOf(error);
        const QString temp = tempFolder();
        if (!temp.isEmpty() && tryIn(temp, prefix, old, error))
            return WriteError::None;
        return temp.isEmpty() || isPermissionError(error) ? WriteError::ReadOnlyFolder : errorOf(error);
    }
    void keep() { m_copy.keep(); }

private:
    bool tryIn(const QString &folder, const QString &prefix, const QByteArray &old, DWORD &error)
    {
        if (m_copy.create(folder, prefix) && m_copy.fill(old))
            return true;
        error = GetLastError();
        m_copy.discard();
        return false;
    }

    TempFile m_copy;
};

// Shared with every other open: a program that lets others write the file does not stop a save
// (a program that does not makes this open fail, and the save is refused as InUse).
HANDLE openForWriting(const Target &target)
{
    return CreateFileW(wide(target.path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr, OPEN_EXISTING, 0,
                       nullptr);
}

// Overwrites the open file with bytes: its old content is copied and flushed first, the file
// made long enough for the new content (a full disk shows before a byte is gone), the new
// content written, cut to length and flushed, and the copy removed. On a failure the old
// content is written back (and its copy kept if even that fails).
WriteError writeInPlace(const Target &target, HANDLE file, const QByteArray &bytes)
{
    QByteArray old;
    if (!readAll(file, old))
        return lastError();
    OldContentCopy copy;
    if (const WriteError copied = copy.make(target, old); copied != WriteError::None)
        return copied;
    const auto restore = [&] {
        if (!writeAll(file, old) || !setLength(file, old.size()) || !FlushFileBuffers(file))
            copy.keep();
    };
    if (bytes.size() > old.size() && !setLength(file, bytes.size())) {
        const WriteError error = lastError();
        if (!setLength(file, old.size()))
            copy.keep();
        return error;
    }
    if (!writeAll(file, bytes) || !setLength(file, bytes.size()) || !FlushFileBuffers(file)) {
        const WriteError error = lastError();
        restore();
        return error;
    }
    return WriteError::None;
}

} // namespace

WriteError replaceFile(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return WriteError::Other;
    Target target;
    if (const WriteError located = locate(path, target); located != WriteError::None)
        return located;
    if (!target.exists)
        return createFile(target, bytes);
    // The read-only attribute is the user's word: the file is not written, nor replaced.
    const DWORD attributes = GetFileAttributesW(wide(target.path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return lastError();
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return WriteError::ReadOnlyFile;
    // Opened for writing first: a file the user may not write, or that another program holds
    // without sharing writes, is not replaced by a rename either.
    BY_HANDLE_FILE_INFORMATION info;
    {
        const Handle file(openForWriting(target));
        if (!file.isValid())
            return lastError();
        if (!isRegularFile(file.get(), info))
            return WriteError::NotRegularFile;
    }
    // A file with more names stays one file: only writing in place keeps its links.
    if (info.nNumberOfLinks == 1) {
        if (const std::optional<WriteError> replaced = replaceByRename(target, attributes, bytes))
            return *replaced;
    }
    const Handle file(openForWriting(target));
    if (!file.isValid())
        return lastError();
    return writeInPlace(target, file.get(), bytes);
}

} // namespace TextFileIo
