#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <cstdlib>

// A test program that doubles as the program it starts: run with ArgumentsProbe::Variable
// naming a file, it writes the arguments it received there, each followed by a NUL byte, and
// ends. The file appears complete or not at all (written beside it, then renamed).
namespace ArgumentsProbe {

inline constexpr const char *Variable = "KTR_TEST_EDITOR_ARGUMENTS_OUT";

// Called first in main(): true when this run is the probe (and has done its work).
inline bool runAsProbe(int argc, char **argv, int &status)
{
    if (!qEnvironmentVariableIsSet(Variable))
        return false;
    const QString out = qEnvironmentVariable(Variable);
    QFile file(out + QStringLiteral(".part"));
    status = 1;
    if (!file.open(QIODevice::WriteOnly))
        return true;
    for (int i = 1; i < argc; ++i)
        file.write(QByteArray(argv[i]) + '\0');
    file.close();
    status = QFile::rename(out + QStringLiteral(".part"), out) ? 0 : 1;
    return true;
}

// The arguments the probe wrote to out, as bytes; the lone last entry "<not ended>" when
// the file does not end with a NUL.
inline QList<QByteArray> received(const QString &out)
{
    QFile file(out);
    if (!file.open(QIODevice::ReadOnly))
        return {QByteArrayLiteral("<unreadable>")};
    QList<QByteArray> arguments = file.readAll().split('\0');
    if (arguments.takeLast() != QByteArray())
        return {QByteArrayLiteral("<not ended>")};
    return arguments;
}

} // namespace ArgumentsProbe
