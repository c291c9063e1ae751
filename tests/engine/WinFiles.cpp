/*
 * Puts Windows files into awkward states for tests: held open with chosen sharing, a pipe nobody
 * serves, or a path of great length. Constructors acquire and destructors release.
 */
#include "WinFiles.h"

#include "NativePath.h"
#include "WalkFixtures.h"

#include <QDir>

#include <qt_windows.h>

namespace WinFiles {

namespace {

std::wstring longForm(const QString &path)
{
    return NativePath::toWin32Long(QDir::toNativeSeparators(path)).toStdWString();
}

// 60 characters; five such folders make 300, beyond the classic MAX_PATH of 260.
const QString deepName = QStringLiteral("deep-%1").arg(QString(55, u'd'));

} // namespace

// The file must exist already. A share value of 0 refuses other opens while this handle lives.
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

// Moves to the end first; a short write counts as failure.
bool HeldFile::append(const QByteArray &bytes)
{
    LARGE_INTEGER end = {};
    DWORD written = 0;
    return ::SetFilePointerEx(m_handle, end, nullptr, FILE_END)
        && ::WriteFile(m_handle, bytes.constData(), DWORD(bytes.size()), &written, nullptr)
        && written == DWORD(bytes.size());
}

// The handle is created from m_path, which must therefore be initialised first.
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

// m_top is set before building, so even a partial chain gets removed. On failure m_path stays
// empty.
DeepFile::DeepFile(const QString &root, const QByteArray &bytes)
    : m_top(WalkFixtures::native(root) + u'\\' + deepName)
{
    const QString bottom = WalkFixtures::makeChain(root, 5, deepName, QStringLiteral("f.txt"), bytes);
    if (!bottom.isEmpty())
        m_path = bottom + QStringLiteral("\\f.txt");
}

DeepFile::~DeepFile()
{
    WalkFixtures::removeTree(m_top);
}

} // namespace WinFiles
