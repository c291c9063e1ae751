/*
 * Checks how an editor command template becomes a program with an argument list, and how that
 * program is started. Table-driven cases compare the split and filled template with expected
 * values. One test makes a real start, in which this same executable plays the editor and writes
 * down its arguments. Templates and the probe's output path travel through environment variables,
 * which the tests unset again before checking results.
 */
#include "EditorCommand.h"

#include "../viewer/ArgumentsProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>



class TestEditorCommand : public QObject
{
    Q_OBJECT

private slots:
    void invocation_data();
    void invocation();
    void unsetTemplates_data();
    void unsetTemplates();
    void startsTheProgramWithoutAShell();
    void startFailureTellsWhy_data();
    void startFailureTellsWhy();
};

void TestEditorCommand::invocation_data()
{
    QTest::addColumn<QString>("commandTemplate");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");

    const QString spaces = QStringLiteral("/home/u/my notes/a b.txt");
    const QString quotes = QStringLiteral("/tmp/it's \"quoted\".txt");
    const QString shelly = QStringLiteral("/tmp/a; rm -rf ~ $(touch x) `id` | b & c.txt");
    const QString japanese = QStringLiteral("/tmp/日本語 ファイル/é.txt");
    // Were filled text scanned again, this name would turn into "/tmp/125..." instead of staying
    // as it is.
    const QString placeholderInName = QStringLiteral("/tmp/{line}{column}{file}.txt");

    QTest::newRow("kate") << u"kate -l {line} -c {column} {file}"_qs << spaces << u"kate"_qs
                          << QStringList{u"-l"_qs, u"12"_qs, u"-c"_qs, u"5"_qs, spaces};
    // Spaces in the path must not split the argument: the template's own white space separates,
    // not that of the values. The result is the path followed by ":12:5".
    QTest::newRow("file inside a longer argument")
        << u"code -g {file}:{line}:{column}"_qs << spaces << u"code"_qs
        << QStringList{u"-g"_qs, spaces + u":12:5"_qs};
    QTest::newRow("line glued to a plus") << u"gvim +{line} {file}"_qs << quotes << u"gvim"_qs
                                          << QStringList{u"+12"_qs, quotes};
    QTest::newRow("shell characters stay in the one argument")
        << u"ed {file}"_qs << shelly << u"ed"_qs << QStringList{shelly};
    QTest::newRow("non-ASCII path") << u"ed {file}"_qs << japanese << u"ed"_qs << QStringList{japanese};
    QTest::newRow("a value holding a placeholder's name is not filled again")
        << u"ed {file} {line}"_qs << placeholderInName << u"ed"_qs
        << QStringList{placeholderInName, u"12"_qs};
    QTest::newRow("no placeholder: the path goes last")
        << u"gedit --new-window"_qs << spaces << u"gedit"_qs
        << QStringList{u"--new-window"_qs, spaces};
    QTest::newRow("program alone") << u"  mousepad  "_qs << spaces << u"mousepad"_qs
                                   << QStringList{spaces};
    // A missing {file} alone decides that the path is appended; other placeholders do not prevent
    // it. Here "+12,5" comes first, then the path.
    QTest::newRow("line without file") << u"nano +{line},{column}"_qs << spaces << u"nano"_qs
                                       << QStringList{u"+12,5"_qs, spaces};
    QTest::newRow("a placeholder twice") << u"ed {file} {file}"_qs << spaces << u"ed"_qs
                                         << QStringList{spaces, spaces};
    QTest::newRow("an unknown brace stays") << u"ed {row} {file}"_qs << spaces << u"ed"_qs
                                            << QStringList{u"{row}"_qs, spaces};
    QTest::newRow("double quotes group")
        << u"\"/opt/My Editor/bin/edit\" \"--title=KTR {line}\" {file}"_qs << spaces
        << u"/opt/My Editor/bin/edit"_qs << QStringList{u"--title=KTR 12"_qs, spaces};
    QTest::newRow("single quotes group, keeping double ones")
        << u"'/opt/My Editor/edit' '--say=\"hi there\"' {file}"_qs << spaces
        << u"/opt/My Editor/edit"_qs << QStringList{u"--say=\"hi there\""_qs, spaces};
    // Quotes may open in the middle of a word. The pieces "--at=", "line ", "12", " col " and "5"
    // touch each other, so they form one argument, and the path follows because {file} is absent.
    QTest::newRow("quotes join what touches them")
        << u"ed --at='line '{line}\" col \"{column}"_qs << spaces << u"ed"_qs
        << QStringList{u"--at=line 12 col 5"_qs, spaces};
    // Empty quotes still make an argument, in both quote styles. QString() matches here because Qt
    // compares a null string equal to an empty one.
    QTest::newRow("an empty quoted argument stays")
        << u"ed '' \"\" {file}"_qs << spaces << u"ed"_qs << QStringList{QString(), QString(), spaces};
    QTest::newRow("quoted placeholder") << u"ed \"{file}\""_qs << spaces << u"ed"_qs
                                        << QStringList{spaces};
    QTest::newRow("tabs and newlines separate") << u"ed\t-x\n{file}"_qs << spaces << u"ed"_qs
                                                << QStringList{u"-x"_qs, spaces};
#ifndef Q_OS_WIN
    QTest::newRow("backslash keeps a space") << u"/opt/My\\ Editor/edit {file}"_qs << spaces
                                             << u"/opt/My Editor/edit"_qs << QStringList{spaces};
    // Without the C++ escapes the quoted text is a\"b\\c\d. The backslash is dropped before a
    // quote or another backslash, but kept before the d.
    QTest::newRow("backslash in double quotes")
        << u"ed \"a\\\"b\\\\c\\d\" {file}"_qs << spaces << u"ed"_qs
        << QStringList{u"a\"b\\c\\d"_qs, spaces};
    QTest::newRow("backslash in single quotes is literal")
        << u"ed 'a\\b' {file}"_qs << spaces << u"ed"_qs << QStringList{u"a\\b"_qs, spaces};
#else
    // On Windows a backslash is a path separator, so it stays literal even inside double quotes.
    QTest::newRow("backslashes of a Windows path")
        << u"\"C:\\Program Files\\Notepad++\\notepad++.exe\" -n{line} {file}"_qs
        << u"C:\\a b\\c.txt"_qs << u"C:\\Program Files\\Notepad++\\notepad++.exe"_qs
        << QStringList{u"-n12"_qs, u"C:\\a b\\c.txt"_qs};
#endif
}

void TestEditorCommand::invocation()
{
    QFETCH(QString, commandTemplate);
    QFETCH(QString, file);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    const EditorCommand editor(commandTemplate);
    QVERIFY(editor.isSet());
    const EditorCommand::Invocation built = editor.invocation(file, 12, 5);
    QCOMPARE(built.program, program);
    QCOMPARE(built.arguments, arguments);
}

void TestEditorCommand::unsetTemplates_data()
{
    // A separate flag is needed because an unset variable and an empty one share the same null
    // value in the table.
    QTest::addColumn<bool>("inEnvironment");
    QTest::addColumn<QString>("value");
    QTest::newRow("variable unset") << false << QString();
    QTest::newRow("variable empty") << true << QString();
    QTest::newRow("only white space") << true << u" \t "_qs;
    // The template is not blank, yet its first word is empty, so there is no program to run and it
    // counts as unset.
    QTest::newRow("an empty program") << true << u"'' {file}"_qs;
}

void TestEditorCommand::unsetTemplates()
{
    QFETCH(bool, inEnvironment);
    QFETCH(QString, value);
    if (inEnvironment)
        qputenv(EditorCommand::VariableName, value.toUtf8());
    else
        qunsetenv(EditorCommand::VariableName);
    const EditorCommand editor = EditorCommand::fromEnvironment();
    // A failing QVERIFY leaves the function at once, so the variable is removed before the checks;
    // otherwise it would leak into later tests.
    qunsetenv(EditorCommand::VariableName);
    QVERIFY(!editor.isSet());
    QCOMPARE(editor.invocation(u"/tmp/a.txt"_qs, 1, 1).program, QString());
    // start() returns the reason for a failure, so a non-empty text is the expected outcome here.
    QVERIFY(!editor.start(u"/tmp/a.txt"_qs, 1, 1).isEmpty());
}

// A real start: this test program, as the editor, writes down what it received. Were a shell
// involved, the path's quote would break the command and its "$(...)" and ";" would run.
void TestEditorCommand::startsTheProgramWithoutAShell()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString marker = dir.filePath(u"shell-ran"_qs);
    // arg() replaces all three %1 with the marker's path, so any of the touch commands would
    // create the marker if a shell ran it. The file itself is never created; only its name is
    // passed on.
    const QString file = dir.filePath(u"it's \"a\" $(touch %1); touch %1 `touch %1` 日本.txt"_qs.arg(marker));
    const QString out = dir.filePath(u"arguments"_qs);
    // The child inherits the environment, so both variables must be set before start().
    qputenv(ArgumentsProbe::Variable, QFile::encodeName(out));
    // The single quotes keep the executable's path one word even if it holds spaces.
    qputenv(EditorCommand::VariableName,
            (u"'"_qs + QCoreApplication::applicationFilePath() + u"' --line={line} {file} {column}"_qs).toUtf8());
    const EditorCommand editor = EditorCommand::fromEnvironment();
    const QString reason = editor.start(file, 7, 3);
    qunsetenv(ArgumentsProbe::Variable);
    qunsetenv(EditorCommand::VariableName);
    QCOMPARE(reason, QString());

    // An empty reason tells only that the start worked, so the test waits up to 20 seconds for the
    // child's output.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 20000);
    QStringList arguments;
    for (const QByteArray &argument : ArgumentsProbe::received(out))
        arguments << QString::fromUtf8(argument);
    // The inner parentheses keep the commas of the list from being read as separate macro
    // arguments.
    QCOMPARE(arguments, (QStringList{u"--line=7"_qs, file, u"3"_qs}));
    QVERIFY(!QFile::exists(marker));
}

void TestEditorCommand::startFailureTellsWhy_data()
{
    QTest::addColumn<QString>("commandTemplate");
    QTest::addColumn<QString>("reasonHolds");
    // A bare name is looked up on PATH, while the next row gives an absolute path; both must be
    // named in the reason.
    QTest::newRow("no such program on PATH")
        << u"ktr-no-such-editor-4711 {file}"_qs << u"ktr-no-such-editor-4711"_qs;
    QTest::newRow("no such file") << u"/nonexistent/ktr/edit {file}"_qs << u"/nonexistent/ktr/edit"_qs;
}

void TestEditorCommand::startFailureTellsWhy()
{
    QFETCH(QString, commandTemplate);
    QFETCH(QString, reasonHolds);
    const QString reason = EditorCommand(commandTemplate).start(u"/tmp/a.txt"_qs, 1, 1);
    QVERIFY2(reason.contains(reasonHolds), qPrintable(reason));
    QVERIFY(reason.contains(u"not found"_qs));
}

// Written by hand instead of a QTest main macro, because the executable also runs as the editor.
// The probe check comes first, so that a child started by the test returns its status without
// running the tests again.
int main(int argc, char **argv)
{
    if (int status = 0; ArgumentsProbe::runAsProbe(argc, argv, status))
        return status;
    QCoreApplication app(argc, argv);
    TestEditorCommand test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_editorcommand.moc"
