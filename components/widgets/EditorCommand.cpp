#include "EditorCommand.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace {

#ifdef Q_OS_WIN
// Windows paths are written with backslashes: there a backslash is an ordinary character.
constexpr bool BackslashEscapes = false;
#else
constexpr bool BackslashEscapes = true;
#endif

// Within double quotes a backslash keeps only these characters (and itself) from their meaning.
bool escapableInDoubleQuotes(QChar c)
{
    return c == u'"' || c == u'\\' || c == u'$' || c == u'`';
}

// The argument with each placeholder replaced by its value in one pass from left to right, so
// that a value holding a placeholder's name is not filled in again.
QString filled(const QString &part, const QString &file, const QString &line, const QString &column)
{
    static const QString names[] = {QStringLiteral("{file}"), QStringLiteral("{line}"),
                                    QStringLiteral("{column}")};
    const QString *values[] = {&file, &line, &column};
    QString result;
    for (qsizetype i = 0; i < part.size();) {
        bool replaced = false;
        for (int n = 0; n < 3 && !replaced; ++n) {
            if (QStringView(part).sliced(i).startsWith(names[n])) {
                result += *values[n];
                i += names[n].size();
                replaced = true;
            }
        }
        if (!replaced)
            result += part[i++];
    }
    return result;
}

} // namespace

EditorCommand::EditorCommand(const QString &commandTemplate)
    : m_parts(splitTemplate(commandTemplate))
{
}

EditorCommand EditorCommand::fromEnvironment()
{
    return EditorCommand(qEnvironmentVariable(VariableName));
}

bool EditorCommand::isSet() const
{
    return !m_parts.isEmpty() && !m_parts.front().isEmpty();
}

QStringList EditorCommand::splitTemplate(const QString &commandTemplate)
{
    QStringList parts;
    QString current;
    // An argument has begun: "" is an empty argument, not none.
    bool inArgument = false;
    enum class Quote { None, Single, Double } quote = Quote::None;
    for (qsizetype i = 0; i < commandTemplate.size(); ++i) {
        const QChar c = commandTemplate[i];
        const bool hasNext = i + 1 < commandTemplate.size();
        switch (quote) {
        case Quote::Single:
            if (c == u'\'')
                quote = Quote::None;
            else
                current += c;
            continue;
        case Quote::Double:
            if (c == u'"')
                quote = Quote::None;
            else if (c == u'\\' && BackslashEscapes && hasNext && escapableInDoubleQuotes(commandTemplate[i + 1]))
                current += commandTemplate[++i];
            else
                current += c;
            continue;
        case Quote::None:
            break;
        }
        if (c.isSpace()) {
            if (inArgument)
                parts << current;
            current.clear();
            inArgument = false;
            continue;
        }
        inArgument = true;
        if (c == u'\'')
            quote = Quote::Single;
        else if (c == u'"')
            quote = Quote::Double;
        else if (c == u'\\' && BackslashEscapes && hasNext)
            current += commandTemplate[++i];
        else
            current += c;
    }
    // An unclosed quote runs to the end of the template.
    if (inArgument)
        parts << current;
    return parts;
}

EditorCommand::Invocation EditorCommand::invocation(const QString &file, int line, int column) const
{
    if (!isSet())
        return {};
    const QString lineText = QString::number(line);
    const QString columnText = QString::number(column);
    Invocation result;
    result.program = m_parts.front();
    bool namesFile = false;
    for (qsizetype i = 1; i < m_parts.size(); ++i) {
        namesFile = namesFile || m_parts[i].contains(u"{file}");
        result.arguments << filled(m_parts[i], file, lineText, columnText);
    }
    if (!namesFile)
        result.arguments << file;
    return result;
}

QString EditorCommand::start(const QString &file, int line, int column) const
{
    const Invocation command = invocation(file, line, column);
    if (command.program.isEmpty())
        return QStringLiteral("%1 names no program.").arg(QString::fromLatin1(VariableName));
    // A bare name is looked for on PATH, as a shell would find it.
    const bool bareName = !command.program.contains(u'/') && !command.program.contains(u'\\');
    const QString program =
        bareName ? QStandardPaths::findExecutable(command.program) : command.program;
    if (program.isEmpty() || !QFileInfo(program).isFile())
        return QStringLiteral("The editor \"%1\" was not found.").arg(command.program);
    QProcess process;
    process.setProgram(program);
    process.setArguments(command.arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached())
        return QStringLiteral("The editor \"%1\" could not be started: %2")
            .arg(command.program, process.errorString());
    return QString();
}
