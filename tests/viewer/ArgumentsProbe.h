#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>


// A test program that doubles as the program it starts: run with ArgumentsProbe::Variable
// naming a file, it writes the arguments it received there in UTF-8, each followed by a NUL
// byte, and ends. The file appears complete or not at all (written beside it, then renamed).
// The arguments are Qt's, which on Windows come from the wide command line (argv holds them
// in the ANSI code page there).
namespace ArgumentsProbe {

inline constexpr const char *Variable = "KTR_TEST_EDITOR_ARGUMENTS_OUT";

// Called first in main(): true when this run is the probe (and has done its work).
inline bool runAsProbe(int argc, char **argv, int &status)
{
    if (!qEnvironmentVariableIsSet(Variable))
        return false;
    const QCoreApplication probe(argc, argv);
    const QString out = qEnvironmentVariable(Variable);
    QFile file(out + QStringLiteral(".part"));
    status = 1;
    if (!file.open(QIODevice::WriteOnly))
        return true;
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; i < arguments.size(); ++i)
        file.write(arguments[i].toUtf8() + '\0');
    file.close();
    status = QFile::rename(out + QStringLiteral(".part"), out) ? 0 : 1;
    return true;
}

// The arguments the probe wrote to out, in UTF-8; the lone last entry "<not ended>" when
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
