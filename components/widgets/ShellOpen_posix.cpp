#ifndef _WIN32

#include "ShellOpen.h"

#include "NativePath.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Module1 {

namespace {

// The shell's result codes: above 32 is success, the others name the failure.
constexpr int accepted = 42;
constexpr int fileNotFound = 2;
constexpr int pathNotFound = 3;
constexpr int badFormat = 11;
constexpr int noAssociation = 31;

ShellOpenHandler &handler()
{
    static ShellOpenHandler instance;
    return instance;
}

// The path's bytes, made absolute against the working folder.
QByteArray absoluteNative(const QString &file)
{
    const QByteArray native = NativePath::toNative(file);
    if (native.startsWith('/'))
        return native;
    char *here = ::getcwd(nullptr, 0);
    QByteArray absolute = here ? QByteArray(here) : QByteArray("/");
    std::free(here);
    if (!absolute.endsWith('/'))
        absolute.append('/');
    return absolute + native;
}

bool isExecutableFile(const QByteArray &native)
{
    struct stat st;
    return NativePath::stat(native, st) == 0 && S_ISREG(st.st_mode) && ::access(native.constData(), X_OK) == 0;
}

// A bare name such as "xterm" is looked up on PATH, as the shell finds programs by name.
QString programPath(const QString &file)
{
    const QByteArray native = absoluteNative(file);
    if (isExecutableFile(native))
        return NativePath::fromNative(native);
    if (!file.contains(u'/'))
        return QStandardPaths::findExecutable(file);
    return QString();
}

QByteArray folderOf(const QByteArray &native)
{
    const qsizetype slash = native.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : native.first(slash);
}

} // namespace

int ShellOpen(const QString &file, const QString &parameters)
{
    if (handler())
        return handler()(file, parameters);
    if (file.isEmpty())
        return fileNotFound;

    const QString program = programPath(file);
    if (!program.isEmpty()) {
        // The parameters are one argument, unquoted and unsplit: quoting is the caller's business.
        const QStringList arguments = parameters.isEmpty() ? QStringList() : QStringList{parameters};
        return QProcess::startDetached(program, arguments, QString()) ? accepted : badFormat;
    }

    const QByteArray native = absoluteNative(file);
    struct stat st;
    if (NativePath::stat(native, st) != 0) {
        const bool folderExists = NativePath::stat(folderOf(native), st) == 0 && S_ISDIR(st.st_mode);
        return folderExists ? fileNotFound : pathNotFound;
    }
    // A folder or a document: the desktop's default application opens it. The URL is made of
    // the path's bytes, so a name that is not UTF-8 reaches the application as it is.
    const QUrl url = QUrl::fromEncoded("file://" + native.toPercentEncoding("/"));
    return QDesktopServices::openUrl(url) ? accepted : noAssociation;
}

void setShellOpenHandler(ShellOpenHandler replacement)
{
    handler() = std::move(replacement);
}

} // namespace Module1

#endif
