#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// "ktr --help" and "ktr --version": answered on standard output before any window exists.
namespace Usage {

// The text to print when the command line asks for help or the version, which it does only by
// its very first argument ("--help" or "--version", exactly); nothing for any other command
// line, whose arguments are the search windows'.
std::optional<QString> InformationFor(const QStringList &arguments);

// Writes the text to standard output (on Windows, also when the program was started from a
// console, to that console); returns the exit status.
int Print(const QString &text);

} // namespace Usage
