#pragma once

#include <QString>
#include <QStringList>

// The user's own editor, named by the environment variable KTR_EDITOR as a command template
// with the placeholders {file}, {line} and {column}, for example "kate -l {line} -c {column} {file}",
// "code -g {file}:{line}:{column}" or "gvim +{line} {file}".
//
// The template is cut into arguments first (white space separates them; single quotes keep
// everything up to the next one, double quotes everything but a backslash escape of ", \, $
// or `, as a POSIX shell quotes; outside quotes a backslash keeps the next character, except
// on Windows, where it is part of paths) and the placeholders are filled in each argument
// afterwards, so a path holding spaces, quotes, ";" or "$()" stays one argument. A template
// without {file} gets the path as its last argument. The program is started directly, never
// through a shell.
class EditorCommand
{
public:
    // The program and its arguments for one file.
    struct Invocation
    {
        QString program;
        QStringList arguments;
    };

    static constexpr const char *VariableName = "KTR_EDITOR";

    explicit EditorCommand(const QString &commandTemplate);
    // The editor of KTR_EDITOR as it reads now.
    static EditorCommand fromEnvironment();

    // false when the template names no program (unset, empty or only white space): files
    // then go to the desktop's default application.
    bool isSet() const;

    // The program and arguments that open file at the 1-based line and column; nothing is
    // started. Empty when isSet() is false.
    Invocation invocation(const QString &file, int line, int column) const;

    // Starts the editor detached; an empty string when it started, else why not, as one line
    // for the user.
    QString start(const QString &file, int line, int column) const;

    // The template cut into arguments as described above.
    static QStringList splitTemplate(const QString &commandTemplate);

private:
    QStringList m_parts;
};
