/*
 * Builds fixture trees and inspects, holds and links files through Win32 calls, with longPath
 * converting names where a call takes them directly. Peak memory relies on atomics shared between
 * threads: resetPeakRss stores the starting values and starts the sampler once, sample raises
 * sampledPeak, and peakRssMiB chooses between that value and the system's own peak. Failure is
 * reported by the results alone, without a reason.
 */
#include "FaultFiles.h"

#include <NativePath.h>
#include <WalkFixtures.h>

#include <QList>

#include <qt_windows.h>
#include <psapi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace FaultFiles {

namespace {

std::wstring longPath(const QString &path)
{
    return NativePath::toWin32Long(path).toStdWString();
}

// Calls found(name, data) for each entry of folder (a long path) but "." and "..".
template <typename Found>
bool forEachEntry(const std::wstring &folder, Found found)
{
    WIN32_FIND_DATAW data;
    const HANDLE find = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                         nullptr, 0);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..")
            found(name, data);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return true;
}

qint64 workingSet(bool peak)
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return qint64(peak ? counters.PeakWorkingSetSize : counters.WorkingSetSize);
}

// The working set's highest value since the last reset, as a sampler thread sees it; and the
// system's own peak at the reset, which a later peak above it replaces exactly.
std::atomic<qint64> sampledPeak{0};
std::atomic<qint64> peakAtReset{0};
std::atomic<bool> samplerRunning{false};

void sample()
{
    // Runs until the process ends, so the thread is detached and shares nothing but atomics with
    // static storage.
    for (;;) {
        const qint64 now = workingSet(false);
        qint64 seen = sampledPeak.load();
        // A failed exchange reloads seen: with now at 120 and a reset to 90 in between, the loop
        // compares again and still stores 120, while a higher stored peak ends it.
        while (now > seen && !sampledPeak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

int makeDeepTree(const QString &root, int depth, const QByteArray &name, const QByteArray &leafBytes)
{
    std::wstring folder = longPath(root);
    const std::wstring step = L'\\' + QString::fromUtf8(name).toStdWString();
    // The longest extended-length path, less room for "\leaf".
    constexpr size_t Longest = 32767 - 6;
    int reachable = 0;
    // The length is tested before the step is added: with a converted root of 20 units and a name
    // of 100, each step adds 101, so the 324th folder ends at 32744 and is made, while the 325th
    // would pass the limit of 32761 and ends the loop.
    for (int level = 0; level < depth && folder.size() + step.size() < Longest; ++level) {
        folder += step;
        if (!CreateDirectoryW(folder.c_str(), nullptr))
            break;
        ++reachable;
        const HANDLE leaf = CreateFileW((folder + L"\\leaf").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (leaf != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            WriteFile(leaf, leafBytes.constData(), DWORD(leafBytes.size()), &written, nullptr);
            CloseHandle(leaf);
        }
    }
    return reachable;
}

bool removeTree(const QString &path)
{
    // The walker's fixture removes Unix links under Wine as links, not as what they lead to.
    return WalkFixtures::removeTree(path);
}

qint64 peakRssMiB()
{
    const qint64 systemPeak = workingSet(true);
    // With a system peak of 300 MiB at the reset, a later rise to 350 moves that peak and is
    // returned exactly; a rise to 200 leaves it at 300, so the sampled value counts. The current
    // working set covers growth since the last sample. Without a reset peakAtReset is 0 and the
    // system's peak is used.
    const qint64 peak = systemPeak > peakAtReset.load() ? systemPeak : std::max(sampledPeak.load(), workingSet(false));
    return peak >> 20;
}

void resetPeakRss()
{
    peakAtReset = workingSet(true);
    sampledPeak = workingSet(false);
    // The exchange returns the old value, so the first reset starts the thread and later ones
    // merely store new starting values for it.
    if (!samplerRunning.exchange(true))
        std::thread(sample).detach();
}

QList<QByteArray> entryNames(const QString &folder)
{
    QList<QByteArray> names;
    forEachEntry(longPath(folder), [&](const std::wstring &name, const WIN32_FIND_DATAW &) {
        names.append(QString::fromStdWString(name).toUtf8());
    });
    return names;
}

// Read and write access are both requested, so another open must also share both in its own mode,
// whatever share allows here. A missing file is not created and leaves ok() false.
HeldOpen::HeldOpen(const QString &path, unsigned long share)
    : m_handle(CreateFileW(longPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr))
{
}

HeldOpen::~HeldOpen()
{
    if (ok())
        CloseHandle(m_handle);
}

bool HeldOpen::ok() const
{
    return m_handle != INVALID_HANDLE_VALUE;
}

bool identityOf(const QString &path, Identity &identity)
{
    // An access of 0 asks for metadata only, so the query does not collide with a HeldOpen that
    // shares nothing. Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened.
    const HANDLE file = CreateFileW(longPath(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info);
    CloseHandle(file);
    if (!known)
        return false;
    identity.volume = info.dwVolumeSerialNumber;
    // The high half is widened before the shift, as shifting a 32-bit value by 32 is undefined:
    // halves 1 and 2 give 0x100000002.
    identity.index = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.links = info.nNumberOfLinks;
    identity.attributes = info.dwFileAttributes;
    return true;
}

bool setAttributes(const QString &path, quint32 attributes)
{
    return SetFileAttributesW(longPath(path).c_str(), attributes);
}

bool makeSymlink(const QString &target, const QString &link)
{
    return WalkFixtures::makeLink(link, target, false);
}

bool isSymlink(const QString &path)
{
    const std::wstring name = longPath(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return true;
    // Under Wine a Unix link shows as a plain file: it is told by the name its handle ends at.
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    wchar_t resolved[32768];
    const DWORD n = GetFinalPathNameByHandleW(file, resolved, 32768, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    CloseHandle(file);
    // A result of 0 means failure and one of 32768 or more means the buffer was too small; neither
    // holds a name to compare. Case is ignored, since a path spelled in another case still names
    // the same file.
    return n > 0 && n < 32768
        && QString::fromWCharArray(resolved, int(n)).compare(QString::fromStdWString(name), Qt::CaseInsensitive) != 0;
}

bool makeHardLink(const QString &existing, const QString &link)
{
    return CreateHardLinkW(longPath(link).c_str(), longPath(existing).c_str(), nullptr);
}

} // namespace FaultFiles
