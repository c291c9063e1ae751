#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

#include <sys/types.h>

// Root ignores permission bits, so a test of them runs its probe as the user `nobody`,
// without capabilities, through setpriv(1). The fixture is handed to nobody first.
namespace NobodyRunner {

// false, with the reason, when the tests do not run as root or setpriv or nobody is missing.
bool available(QString &why);
// Gives the tree at path to nobody (chown -R) and lets everybody reach it through its parent.
bool handOver(const QString &path);
// Runs program as nobody; its exit code (-1 when it did not run), stdout in out.
int run(const QString &program, const QStringList &arguments, QByteArray &out);

uid_t uid();
gid_t gid();
// Runs work in a forked child: as root when asRoot, else as nobody, without capabilities, with
// groups as its supplementary groups. The child's exit code is work's result (-1 when the
// child did not run or did not end normally).
int runInChild(bool asRoot, const std::vector<gid_t> &groups, const std::function<int()> &work);

} // namespace NobodyRunner
