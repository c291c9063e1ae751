#pragma once

#include <QString>

#include <functional>

namespace Module1 {

// Hands a folder, document or program to the desktop shell to open. Greater than 32 when
// the shell took the request; otherwise a shell error code (2: not found, ...).
int ShellOpen(const QString &file, const QString &parameters);

// Receives every ShellOpen call instead of the shell (for tests); an empty function restores it.
using ShellOpenHandler = std::function<int(const QString &file, const QString &parameters)>;
void setShellOpenHandler(ShellOpenHandler handler);

} // namespace Module1
