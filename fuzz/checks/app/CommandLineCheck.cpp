#include "FuzzChecks.h"
#include "FuzzInput.h"

#include <CommandLine.h>

#include <QStringList>

namespace FuzzChecks {

namespace {

bool shapeHolds(const QString &text, QStringList &arguments, int &n, QString &why)
{
    arguments = QStringList{QStringLiteral("left over"), QStringLiteral("from before")};
    n = Module1::SplitCommandLine(arguments, text);
    if (n < 0 || arguments.size() != n + 1 || !arguments.last().isEmpty()) {
        why = QStringLiteral("%1 arguments in an array of %2").arg(n).arg(arguments.size());
        return false;
    }
    if ((n == 0) != text.isEmpty()) {
        why = QStringLiteral("%1 arguments for a text of %2 characters").arg(n).arg(text.size());
        return false;
    }
    qsizetype total = 0;
    for (const QString &argument : arguments)
        total += argument.size();
    if (total > text.size()) {
        why = QStringLiteral("the arguments hold more characters than the text");
        return false;
    }
    if (n > text.count(u' ') + 1) {
        why = QStringLiteral("more arguments than spaces allow");
        return false;
    }
    // Without double quotes the arguments are the text cut at every space; a space at the
    // very end ends the last argument and adds nothing.
    if (!text.contains(u'"')) {
        QString want = text;
        if (want.endsWith(u' '))
            want.chop(1);
        if (arguments.mid(0, n).join(u' ') != want) {
            why = QStringLiteral("the arguments of a text without quotes are not its words");
            return false;
        }
    }
    return true;
}

// JoinCommandLine can write every argument in which no double quote comes before a space.
bool writable(const QString &argument)
{
    const qsizetype quote = argument.indexOf(u'"');
    return quote < 0 || quote > argument.lastIndexOf(u' ');
}

} // namespace

bool commandLine(const std::uint8_t *data, std::size_t size, QString &why)
{
    FuzzInput input(data, size);
    QStringList arguments;
    int n = 0;
    if (!input.flag(0))
        return shapeHolds(input.restString(), arguments, n, why);

    // Arguments as argv would hand them over: rebuilding the text and splitting it again
    // must give them back.
    QStringList given;
    while (!input.atEnd() && given.size() < 64) {
        const QString argument = input.nextString();
        if (writable(argument))
            given.append(argument);
    }
    const QString text = Module1::JoinCommandLine(given);
    if (!shapeHolds(text, arguments, n, why))
        return false;
    arguments.removeLast();
    if (arguments != given) {
        why = QStringLiteral("%1 arguments joined to \"%2\" split into %3").arg(given.size()).arg(text).arg(n);
        return false;
    }
    return true;
}

} // namespace FuzzChecks
