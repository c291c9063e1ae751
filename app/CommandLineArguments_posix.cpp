#ifndef _WIN32

#include "CommandLine.h"

namespace Module1 {

// The shell has already cut the command line: each of argv[1...] is one argument, whatever
// quotes and spaces it holds.
QStringList CommandLineArguments(int argc, const char *const *argv)
{
    return ArgvArguments(argc, argv);
}

} // namespace Module1

#endif
