#include "NativePath.h"

#include <QList>

#include <windows.h>

#include <vector>

namespace NativePath {

namespace {

bool isSeparator(QChar c)
{
    return c == QLatin1Char('\\') || c == QLatin1Char('/');
}

bool isDrivePath(QStringView path)
{
    return path.size() >= 3 && path[0].isLetter() && path[0].unicode() < 0x80 && path[1] == QLatin1Char(':')
        && isSeparator(path[2]);
}

bool isSharePath(QStringView path)
{
    return path.size() >= 3 && isSeparator(path[0]) && isSeparator(path[1]) && !isSeparator(path[2]);
}

// The path made absolute by the system (it also applies the system's own rules to it, as any
// Win32 call given that path would); the path unchanged when that fails.
QString fullPath(const QString &path)
{
    const auto *in = reinterpret_cast<const wchar_t *>(path.utf16());
    std::vector<wchar_t> out(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetFullPathNameW(in, DWORD(out.size()), out.data(), nullptr);
        if (n == 0)
            return path;
        if (n < out.size())
            return QString::fromWCharArray(out.data(), qsizetype(n));
        out.resize(n);
    }
}

// The names of rest after "." and ".." are resolved; ".." goes no higher than the root.
QString joinedNames(QStringView rest)
{
    QList<QStringView> names;
    qsizetype start = 0;
    for (qsizetype at = 0; at <= rest.size(); ++at) {
        if (at < rest.size() && !isSeparator(rest[at]))
            continue;
        const QStringView name = rest.sliced(start, at - start);
        start = at + 1;
        if (name.isEmpty() || name == u".")
            continue;
        if (name == u"..") {
            if (!names.isEmpty())
                names.removeLast();
            continue;
        }
        names.append(name);
    }
    QString joined;
    for (const QStringView name : names) {
        if (!joined.isEmpty())
            joined.append(QLatin1Char('\\'));
        joined.append(name);
    }
    return joined;
}

} // namespace

QString toWin32Long(const QString &path)
{
    if (path.size() >= 4 && isSeparator(path[0]) && isSeparator(path[1])
        && (path[2] == QLatin1Char('?') || path[2] == QLatin1Char('.')) && isSeparator(path[3]))
        return path;
    if (isDrivePath(path)) {
        // The root of a drive keeps its separator: without it the long form names the volume.
        return QLatin1String("\\\\?\\") + path.first(2) + QLatin1Char('\\') + joinedNames(QStringView(path).sliced(3));
    }
    if (isSharePath(path)) {
        // The server and the share are the first two names; ".." does not climb above them.
        const QStringView rest = QStringView(path).sliced(2);
        qsizetype server = 0;
        while (server < rest.size() && !isSeparator(rest[server]))
            ++server;
        qsizetype share = server + 1;
        while (share < rest.size() && isSeparator(rest[share]))
            ++share;
        qsizetype shareEnd = share;
        while (shareEnd < rest.size() && !isSeparator(rest[shareEnd]))
            ++shareEnd;
        QString out = QLatin1String("\\\\?\\UNC\\") + rest.first(server).toString();
        if (share < rest.size())
            out += QLatin1Char('\\') + rest.sliced(share, shareEnd - share).toString();
        const QString names = joinedNames(rest.sliced(qMin(shareEnd, rest.size())));
        if (!names.isEmpty())
            out += QLatin1Char('\\') + names;
        return out;
    }
    const QString full = fullPath(path);
    if (full != path && (isDrivePath(full) || isSharePath(full)))
        return toWin32Long(full);
    return path; // nothing the long form can name: the call reports the error
}

void releaseKeptFolders()
{
}

} // namespace NativePath
