#ifdef _WIN32

#include "CommandLine.h"

#include <qt_windows.h>

namespace Module1 {

// The text as the system hands it over, without the program's name and the blanks after it.
QString CommandLineText()
{
    const QString line = QString::fromWCharArray(GetCommandLineW());
    const auto blank = [&line](qsizetype i) { return line.at(i) == u' ' || line.at(i) == u'\t'; };
    qsizetype i = 0;
    if (line.startsWith(u'"')) {
        const qsizetype close = line.indexOf(u'"', 1);
        i = close < 0 ? line.size() : close + 1;
    } else {
        while (i < line.size() && !blank(i))
            ++i;
    }
    while (i < line.size() && blank(i))
        ++i;
    return line.mid(i);
}

// The program gets one text; it is cut here as typed, argv is not looked at.
QStringList CommandLineArguments(int, const char *const *)
{
    QStringList arguments;
    SplitCommandLine(arguments);
    arguments.removeLast();
    return arguments;
}

} // namespace Module1

#endif
