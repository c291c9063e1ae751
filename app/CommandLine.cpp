#include "CommandLine.h"

#include "CStrCut.h"
#include "NativePath.h"

#include <optional>

namespace Module1 {

namespace {

constexpr QChar space = u' ';
constexpr QChar quote = u'"';

// 1-based position of the first c in text at or after the 1-based position from; 0 if none.
qsizetype position(const QString &text, QChar c, qsizetype from = 1)
{
    return text.indexOf(c, from - 1) + 1;
}

// An argument that begins with a double quote loses its first and its last character.
void unquote(QString &argument)
{
    if (argument.startsWith(quote))
        argument = argument.size() < 2 ? QString() : argument.mid(1, argument.size() - 2);
}

} // namespace

QStringList ArgvArguments(int argc, const char *const *argv)
{
    QStringList arguments;
    // Bytes that are not UTF-8 (a folder with such a name) are kept as the walker keeps names.
    for (int i = 1; i < argc; ++i)
        arguments.append(NativePath::fromNative(argv[i]));
    return arguments;
}

QString JoinCommandLine(const QStringList &arguments)
{
    QStringList parts;
    parts.reserve(arguments.size());
    for (const QString &argument : arguments) {
        const bool wrap = argument.isEmpty() || argument.contains(space) || argument.startsWith(quote);
        parts.append(wrap ? quote + argument + quote : argument);
    }
    return parts.join(space);
}

int SplitCommandLine(QStringList &arguments, const QString &commandLineText)
{
    arguments = QStringList{QString()};
    std::optional<CStrCut> cutter;
    QString rest = commandLineText;
    int n = 0;
    while (!rest.isEmpty()) {
        ++n;
        arguments.append(QString());
        QString &argument = arguments[n - 1];

        qsizetype p = position(rest, space);
        if (QStringView(rest).left(p).contains(quote)) {
            const qsizetype q = position(rest, quote, 2);
            if (q == 0) {
                // Opened and never closed: the argument is the rest of the text.
                argument = rest.mid(1);
                break;
            }
            p = position(rest, space, q);
        }
        if (p == 0) {
            argument = rest;
            unquote(argument);
            break;
        }
        if (!cutter)
            cutter.emplace();
        cutter->CutHead(rest, argument, int(p));
        argument.chop(1);
        unquote(argument);
    }
    return n;
}

#ifdef _WIN32
int SplitCommandLine(QStringList &arguments)
{
    return SplitCommandLine(arguments, CommandLineText());
}
#endif

} // namespace Module1
