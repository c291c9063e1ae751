#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Root ignores permission bits, so a test of them runs its probe as the user `nobody`,
// without capabilities, through setpriv(1). The fixture is handed to nobody first.
namespace NobodyRunner {

// false, with the reason, when the tests do not run as root or setpriv or nobody is missing.
bool available(QString &why);
// Gives the tree at path to nobody (chown -R) and lets everybody reach it through its parent.
bool handOver(const QString &path);
// Runs program as nobody; its exit code (-1 when it did not run), stdout in out.
int run(const QString &program, const QStringList &arguments, QByteArray &out);

} // namespace NobodyRunner
