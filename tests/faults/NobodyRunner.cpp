/*
 * Runs work as the user nobody in two ways: run starts a program through setpriv, while runInChild
 * forks and calls a function in the child. A caller checks available first, then uses handOver to
 * give nobody the files it needs. Both ways return an exit code, or -1 when no normal exit was
 * seen.
 */
#include "NobodyRunner.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace NobodyRunner {

namespace {

const passwd *nobody()
{
    // The result points to storage that a later lookup may overwrite, so callers use it at once
    // and do not keep it.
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
    // Numeric ids in the form chown expects, such as 65534:65534, spare it a second lookup by
    // name.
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
    // The "--" ends setpriv's own options, so what follows is taken as the program and its
    // arguments even if it begins with a dash.
    QStringList all{QStringLiteral("--reuid=%1").arg(user->pw_uid), QStringLiteral("--regid=%1").arg(user->pw_gid),
                    QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"), QStringLiteral("--"), program};
    all += arguments;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("setpriv"), all);
    // Allows four minutes; after a kill the second wait reaps the process before its QProcess is
    // destroyed. On this path out is left as it was.
    if (!process.waitForStarted() || !process.waitForFinished(240000)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    out = process.readAllStandardOutput();
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

uid_t uid()
{
    const passwd *user = nobody();
    return user ? user->pw_uid : uid_t(65534);
}

gid_t gid()
{
    const passwd *user = nobody();
    return user ? user->pw_gid : gid_t(65534);
}

int runInChild(bool asRoot, const std::vector<gid_t> &groups, const std::function<int()> &work)
{
    // Looked up before the fork, so the child need not search the user database, whose locks
    // another thread may have held at that moment.
    const uid_t user = uid();
    const gid_t group = gid();
    const pid_t pid = ::fork();
    // Groups go first and the user last, because giving up root takes away the right to change the
    // others. The child leaves by _exit, which skips the exit handlers and static destructors
    // inherited from the parent; 125 reports that the switch failed.
    if (pid == 0) {
        // setresuid away from root drops every capability as well.
        const bool dropped = asRoot
            || (::setgroups(groups.size(), groups.data()) == 0 && ::setresgid(group, group, group) == 0
                && ::setresuid(user, user, user) == 0);
        ::_exit(dropped ? work() : 125);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace NobodyRunner
