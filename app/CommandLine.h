#pragma once

#include <QString>
#include <QStringList>

namespace Module1 {

// The arguments the program was started with, after its own name. On POSIX they are
// argv[1...] exactly as the shell gave them; on Windows the program gets one command-line
// text, which SplitCommandLine cuts (argc and argv are not looked at there).
QStringList CommandLineArguments(int argc, const char *const *argv);

// argv[1...] decoded from the locale's encoding (UTF-8), one argument each, none dropped.
QStringList ArgvArguments(int argc, const char *const *argv);

#ifdef _WIN32
// The Windows command-line text that follows the program's own name and the blanks after it.
QString CommandLineText();
// SplitCommandLine on CommandLineText().
int SplitCommandLine(QStringList &arguments);
#endif

// Writes separate arguments as one command-line text: joined by one space, an argument that
// is empty, holds a space or begins with a double quote wrapped in double quotes, so that
// SplitCommandLine gives the arguments back (one that holds a double quote before a space
// cannot be written so).
QString JoinCommandLine(const QStringList &arguments);

// Cuts a Windows command-line text into arguments at single spaces; an argument that begins
// with a double quote may hold spaces and loses its first and its last character. Afterwards
// arguments has n + 1 elements: the n arguments and one empty string. Returns n.
//
// Malformed quotings: an opening double quote that no later double quote closes makes the
// argument run to the end of the text, and only that quote is dropped ("abc def gives
// [abc def]); a lone double quote as the last argument is an empty argument.
int SplitCommandLine(QStringList &arguments, const QString &commandLineText);

} // namespace Module1
