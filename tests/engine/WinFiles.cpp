#include "WinFiles.h"

#include "NativePath.h"

#include <QDir>

#include <qt_windows.h>

namespace WinFiles {

namespace {

std::wstring longForm(const QString &path)
{
    return NativePath::toWin32Long(QDir::toNativeSeparators(path)).toStdWString();
}

bool removeTree(const std::wstring &path)
{
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return ::DeleteFileW(path.c_str()) != 0;
    WIN32_FIND_DATAW data;
    const HANDLE find = ::FindFirstFileW((path + L"\\*").c_str(), &data);
    bool ok = true;
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name != L"." && name != L"..")
                ok = removeTree(path + L"\\" + name) && ok;
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    return ::RemoveDirectoryW(path.c_str()) != 0 && ok;
}

// A name of 60 characters: five of them pass MAX_PATH whatever the root.
const QString deepName = QStringLiteral("deep-%1").arg(QString(55, u'd'));
constexpr int deepLevels = 5;

} // namespace

HeldFile::HeldFile(const QString &path, unsigned long access, unsigned long share)
    : m_handle(::CreateFileW(longForm(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr))
{
}

HeldFile::~HeldFile()
{
    if (isOpen())
        ::CloseHandle(m_handle);
}

bool HeldFile::isOpen() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

bool HeldFile::append(const QByteArray &bytes)
{
    LARGE_INTEGER end = {};
    DWORD written = 0;
    return ::SetFilePointerEx(m_handle, end, nullptr, FILE_END)
        && ::WriteFile(m_handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && written == DWORD(bytes.size());
}

IdlePipe::IdlePipe(const QString &name)
    : m_path(QStringLiteral("\\\\.\\pipe\\") + name)
    , m_handle(::CreateNamedPipeW(reinterpret_cast<const wchar_t *>(m_path.utf16()), PIPE_ACCESS_DUPLEX,
                                  PIPE_TYPE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr))
{
}

IdlePipe::~IdlePipe()
{
    if (isOpen())
        ::CloseHandle(m_handle);
}

bool IdlePipe::isOpen() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

QString writeDeepFile(const QString &root, const QString &leaf, const QByteArray &bytes)
{
    QString folder = QDir::toNativeSeparators(root);
    for (int level = 0; level < deepLevels; ++level) {
        folder += u'\\' + deepName;
        if (!::CreateDirectoryW(longForm(folder).c_str(), nullptr) && ::GetLastError() != ERROR_ALREADY_EXISTS)
            return QString();
    }
    const QString path = folder + u'\\' + leaf;
    const HANDLE file = ::CreateFileW(longForm(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QString();
    DWORD written = 0;
    const bool ok = ::WriteFile(file, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && written == DWORD(bytes.size());
    ::CloseHandle(file);
    return ok ? path : QString();
}

bool removeDeep(const QString &root)
{
    return removeTree(longForm(QDir::toNativeSeparators(root) + u'\\' + deepName));
}

} // namespace WinFiles
