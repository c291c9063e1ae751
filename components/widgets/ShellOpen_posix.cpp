#ifndef _WIN32

#include "ShellOpen.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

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

// A bare name such as "xterm" is looked up on PATH, as the shell finds programs by name.
QString programPath(const QString &file)
{
    const QFileInfo info(file);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    if (!file.contains(u'/'))
        return QStandardPaths::findExecutable(file);
    return QString();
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

    const QFileInfo info(file);
    if (!info.exists())
        return info.absoluteDir().exists() ? fileNotFound : pathNotFound;
    // A folder or a document: the desktop's default application opens it.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath())) ? accepted : noAssociation;
}

void setShellOpenHandler(ShellOpenHandler replacement)
{
    handler() = std::move(replacement);
}

} // namespace Module1

#endif
