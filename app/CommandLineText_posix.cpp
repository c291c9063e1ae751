#ifndef _WIN32

#include "CommandLine.h"

#include <QCoreApplication>

namespace Module1 {

// A POSIX program gets its arguments already split; the text is rebuilt from them.
QString CommandLineText()
{
    return JoinCommandLine(QCoreApplication::arguments().mid(1));
}

} // namespace Module1

#endif
