#include "NobodyRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace NobodyRunner {

namespace {

const passwd *nobody()
{
    return ::getpwnam("nobody");
}

} // namespace

bool available(QString &why)
{
    if (::geteuid() != 0) {
        why = QStringLiteral("the tests do not run as root, so they cannot switch to nobody");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty()) {
        why = QStringLiteral("setpriv (util-linux) is missing");
        return false;
    }
    if (!nobody()) {
        why = QStringLiteral("there is no user nobody");
        return false;
    }
    return true;
}

bool handOver(const QString &path)
{
    const passwd *user = nobody();
    if (!user)
        return false;
    const QString owner = QStringLiteral("%1:%2").arg(user->pw_uid).arg(user->pw_gid);
    if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("-R"), owner, path}) != 0)
        return false;
    // QTemporaryDir makes its folder 0700; nobody must be able to pass through it.
    const QString parent = QFileInfo(path).absolutePath();
    return ::chmod(QFile::encodeName(parent).constData(), 0755) == 0;
}

int run(const QString &program, const QStringList &arguments, QByteArray &out)
{
    const passwd *user = nobody();
    if (!user)
        return -1;
    QProcess process;
    QStringList all{QStringLiteral("--reuid=%1").arg(user->pw_uid), QStringLiteral("--regid=%1").arg(user->pw_gid),
                    QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"), QStringLiteral("--"), program};
    all += arguments;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("setpriv"), all);
    if (!process.waitForStarted() || !process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

} // namespace NobodyRunner
