/*
 * Runs the viewer's cut, copy, paste and undo, and the editor's own versions of them, on small
 * files and compares text, selection and clipboard with tables. Positions in the tables count
 * characters of the file, where CR LF is two, while the editor's document has one position for a
 * line break; lines() converts between them. The central rule is that lines keep their own kind of
 * end through edits, undo and redo, even in a file that mixes CR LF, LF and CR. A row opens a
 * fresh viewer, selects a range, runs its commands and compares the result.
 */
#include "ViewerTestSupport.h"

#include "FileTextEdit.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCursor>

namespace {

QClipboard *clipboard()
{
    return QGuiApplication::clipboard();
}

// Clipboard content for the table: a null string stands for "holds no text".
void putOnClipboard(const QString &text)
{
    // Only a null string clears the clipboard; an empty one that is not null is put there as text.
    if (text.isNull())
        clipboard()->clear();
    else
        clipboard()->setText(text);
}

// Gives a null string when the clipboard holds no text, the counterpart of putOnClipboard. QString
// compares null and empty as equal, so a check with this cannot tell an empty text from none.
QString clipboardText()
{
    const QMimeData *data = clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

} // namespace

// The tables drive the viewer's menu commands and the editor's own keys and slots side by side,
// since both must keep line ends in the same way.
class TestViewerEdit : public QObject
{
    Q_OBJECT

private slots:
    void commands_data();
    void commands();
    void undoRestoresTheTextBefore_data();
    void undoRestoresTheTextBefore();
    void lineEndsSurviveEditing_data();
    void lineEndsSurviveEditing();
    void editorsOwnPasteAndCopyKeepLineEnds();
    void shortcutsRunTheMenuCommands_data();
    void shortcutsRunTheMenuCommands();

private:
    // Writes edit.txt again for each call, so a row starts from its own bytes whatever the one
    // before saved or changed. The viewer goes when the caller's pointer does.
    std::unique_ptr<FormFileView> viewer(const QByteArray &bytes)
    {
        return shownViewer(m_dir, QStringLiteral("edit.txt"), bytes);
    }

    QTemporaryDir m_dir;
};

// start and length select a range in the file before the command runs; selStart and selected
// describe the selection after it. In the paste rows the selection afterwards is the pasted text,
// not a caret behind it.
void TestViewerEdit::commands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("clipboardBefore");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("selStart");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("clipboardAfter");

    // Null on purpose: putOnClipboard then empties the clipboard instead of setting a text.
    const QString none;
    const QString old = u"old"_qs;
    QTest::newRow("copy, nothing selected: clipboard kept")
        << QByteArray("abc") << 1 << 0 << old << "copy" << "abc" << 1 << "" << old;
    QTest::newRow("copy a selection")
        << QByteArray("abc") << 0 << 2 << old << "copy" << "abc" << 0 << "ab" << "ab";
    QTest::newRow("copy keeps the file's line ends")
        << QByteArray("a\r\nb\rc") << 0 << 6 << old << "copy" << "a\r\nb\rc" << 0 << "a\r\nb\rc"
        << "a\r\nb\rc";
    QTest::newRow("cut, nothing selected: nothing changes")
        << QByteArray("abc") << 1 << 0 << old << "cut" << "abc" << 1 << "" << old;
    QTest::newRow("cut a selection: caret at its start")
        << QByteArray("abcdef") << 1 << 3 << old << "cut" << "aef" << 1 << "" << "bcd";
    // In "ab\r\ncd" the four characters from 1 are b, CR, LF and c, so "ad" is left and the
    // clipboard gets the CR LF as it stood in the file.
    QTest::newRow("cut over a line end")
        << QByteArray("ab\r\ncd") << 1 << 4 << old << "cut" << "ad" << 1 << "" << "b\r\nc";
    QTest::newRow("paste at the caret: pasted text selected")
        << QByteArray("abc") << 1 << 0 << "XY" << "paste" << "aXYbc" << 1 << "XY" << "XY";
    QTest::newRow("paste over a selection")
        << QByteArray("abcdef") << 1 << 3 << "XY" << "paste" << "aXYef" << 1 << "XY" << "XY";
    // The paste still replaces the selection, with nothing: "bcd" goes and the caret stands at 1.
    QTest::newRow("paste without text on the clipboard removes the selection")
        << QByteArray("abcdef") << 1 << 3 << none << "paste" << "aef" << 1 << "" << none;
    QTest::newRow("paste at the end appends")
        << QByteArray("abc") << 3 << 0 << "XY" << "paste" << "abcXY" << 3 << "XY" << "XY";
    // The inserted text has its three kinds of line end turned into CR LF, but the clipboard keeps
    // them as they were.
    QTest::newRow("pasted line ends become the file's")
        << QByteArray("ab\r\ncd\r\n") << 1 << 0 << "1\n2\r\n3\r" << "paste"
        << "a1\r\n2\r\n3\r\nb\r\ncd\r\n" << 1 << "1\r\n2\r\n3\r\n" << "1\n2\r\n3\r";
    // The break becomes LF because the caret stands in "ab\n", although CR LF is the more frequent
    // end in this file: the line decides, not the count.
    QTest::newRow("pasted at a line end: the new break takes that line's end")
        << QByteArray("ab\ncd\r\nef\r\n") << 2 << 0 << "x\ny" << "paste"
        << "abx\ny\ncd\r\nef\r\n" << 2 << "x\ny" << "x\ny";
}

void TestViewerEdit::commands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, clipboardBefore);
    QFETCH(QString, command);
    QFETCH(QString, text);
    QFETCH(int, selStart);
    QFETCH(QString, selected);
    QFETCH(QString, clipboardAfter);
    auto view = viewer(bytes);
    view->selectFileRange(start, length);
    putOnClipboard(clipboardBefore);

    if (command == u"copy")
        view->mnuCopy_Click();
    else if (command == u"cut")
        view->mnuCut_Click();
    else
        view->mnuPaste_Click();

    FileTextEdit *edit = view->TextMain();
    QCOMPARE(edit->fileText(), text);
    // selectionStart() is a document position and has to be converted first: in "ab\r\ncd" the c
    // is at 3 in the document but at 4 in the file.
    QCOMPARE(edit->lines().toFilePosition(edit->textCursor().selectionStart()), selStart);
    QCOMPARE(edit->selectedFileText(), selected);
    QCOMPARE(clipboardText(), clipboardAfter);
}

void TestViewerEdit::undoRestoresTheTextBefore_data()
{
    QTest::addColumn<QStringList>("commands");
    QTest::newRow("cut") << QStringList{u"cut"_qs};
    QTest::newRow("paste") << QStringList{u"paste"_qs};
    QTest::newRow("cut, then paste, undone twice") << QStringList{u"cut"_qs, u"paste"_qs};
}

// A command has to be a single undo step, since undo is called exactly as often as there were
// commands.
void TestViewerEdit::undoRestoresTheTextBefore()
{
    QFETCH(QStringList, commands);
    // Mixed line ends: undo has to bring back each removed line end as it was.
    const QByteArray bytes("one\r\ntwo\nthree\rfour\r\n");
    auto view = viewer(bytes);
    const QString original = view->TextMain()->fileText();
    QCOMPARE(original, QString::fromLatin1(bytes));

    // Characters 2 to 13 run from the e of "one" to the end of "three", so the range takes in a CR
    // LF and an LF and stops just before the lone CR.
    view->selectFileRange(2, 12);
    for (const QString &command : commands) {
        // Set again before each command because a cut replaces the clipboard; the paste after it
        // would otherwise put back the text just cut, and the check that something changed could
        // fail.
        clipboard()->setText(u"P\nQ"_qs);
        command == u"cut" ? view->mnuCut_Click() : view->mnuPaste_Click();
    }
    QVERIFY(view->TextMain()->fileText() != original);
    for (qsizetype i = 0; i < commands.size(); ++i)
        view->mnuUndo_Click();

    QCOMPARE(view->TextMain()->fileText(), original);
}

void TestViewerEdit::lineEndsSurviveEditing_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("text");

    // Selections in file positions. The editor's own paths (keys, its cut) and the viewer's
    // commands both; whole lines, emptied lines and blocks across different line ends.
    const QByteArray mixed("L1\r\nL2\nL3\r\n");
    // Positions 4 to 6 are "L2\n". The CR LF before them belongs to L1 and must not take on the LF
    // that goes with the cut line.
    QTest::newRow("cut a whole line: the line above keeps its end")
        << mixed << 4 << 3 << "cut" << "" << u"L1\r\nL3\r\n"_qs;
    QTest::newRow("the editor's own cut of a whole line")
        << mixed << 4 << 3 << "editor cut" << "" << u"L1\r\nL3\r\n"_qs;
    QTest::newRow("cut from a line's start into the next line")
        << mixed << 4 << 4 << "cut" << "" << u"L1\r\n3\r\n"_qs;
    QTest::newRow("cut a block across different line ends")
        << QByteArray("one\r\ntwo\rthree\nfour\r\n") << 5 << 10 << "cut" << ""
        << u"one\r\nfour\r\n"_qs;
    // Removes "wo\rthree\nf", so the t of "two" meets the rest of "four"; the joined line "tour"
    // ends as "four" did, with CR LF.
    QTest::newRow("cut from inside a line across different line ends")
        << QByteArray("one\r\ntwo\rthree\nfour\r\n") << 6 << 10 << "cut" << ""
        << u"one\r\ntour\r\n"_qs;
    QTest::newRow("cut an empty line") << QByteArray("a\r\n\nb\r\n") << 3 << 1 << "cut" << ""
                                       << u"a\r\nb\r\n"_qs;
    QTest::newRow("Backspace over a selected whole line")
        << mixed << 4 << 3 << "key" << "Backspace" << u"L1\r\nL3\r\n"_qs;
    QTest::newRow("Delete over a selection from a line's start")
        << mixed << 4 << 4 << "key" << "Delete" << u"L1\r\n3\r\n"_qs;
    QTest::newRow("Backspace below an empty line")
        << QByteArray("a\r\n\nb\r\n") << 4 << 0 << "key" << "Backspace" << u"a\r\nb\r\n"_qs;
    QTest::newRow("Delete on an empty line")
        << QByteArray("a\r\n\nb\r\n") << 3 << 0 << "key" << "Delete" << u"a\r\nb\r\n"_qs;
    // CR LF goes as one. The line "a" joins the empty line below it and from then on ends with
    // that line's LF.
    QTest::newRow("Delete at a line's end takes its end")
        << QByteArray("a\r\n\nb\r\n") << 1 << 0 << "key" << "Delete" << u"a\nb\r\n"_qs;
    QTest::newRow("Backspace at the very end takes the last line end")
        << QByteArray("a\r\n\nb\n") << 6 << 0 << "key" << "Backspace" << u"a\r\n\nb"_qs;
    QTest::newRow("cut to the very end") << mixed << 4 << 7 << "cut" << "" << u"L1\r\n"_qs;
    QTest::newRow("typing over a whole line") << mixed << 4 << 3 << "type" << "X"
                                              << u"L1\r\nXL3\r\n"_qs;
    QTest::newRow("typing over a line end") << mixed << 5 << 3 << "type" << "Z"
                                            << u"L1\r\nLZ3\r\n"_qs;
    // Once "L2\n" is replaced, the pasted text stands in front of L3, so its break takes the CR LF
    // of L3 and not the LF of the removed line.
    QTest::newRow("pasting over a whole line: new breaks take the line's end")
        << mixed << 4 << 3 << "paste" << "P\nQ" << u"L1\r\nP\r\nQL3\r\n"_qs;
    QTest::newRow("pasting into an LF line") << mixed << 5 << 0 << "paste" << "P\r\nQ\rR"
                                             << u"L1\r\nLP\nQ\nR2\nL3\r\n"_qs;
    QTest::newRow("Enter inside an LF line") << mixed << 5 << 0 << "key" << "Return"
                                             << u"L1\r\nL\n2\nL3\r\n"_qs;
    QTest::newRow("Enter at an LF line's end") << mixed << 6 << 0 << "key" << "Return"
                                               << u"L1\r\nL2\n\nL3\r\n"_qs;
    QTest::newRow("Enter at an LF line's start") << mixed << 4 << 0 << "key" << "Return"
                                                 << u"L1\r\n\nL2\nL3\r\n"_qs;
    QTest::newRow("Shift+Enter ends a line too") << mixed << 6 << 0 << "key" << "Shift+Return"
                                                 << u"L1\r\nL2\n\nL3\r\n"_qs;
    // Removing "\rb\n" first joins a and c into one line ending in CR LF, and the new break copies
    // that end, neither of the two removed.
    QTest::newRow("Enter over a selection across line ends")
        << QByteArray("a\rb\nc\r\n") << 1 << 3 << "key" << "Return" << u"a\r\nc\r\n"_qs;
    // The last line has no end to copy, so the new break takes the LF of "b\n", the line just
    // above, not the CR LF of the first.
    QTest::newRow("Enter on the last line, which has no end: the end above")
        << QByteArray("a\r\nb\nc") << 6 << 0 << "key" << "Return" << u"a\r\nb\nc\n"_qs;
}

void TestViewerEdit::lineEndsSurviveEditing()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, action);
    QFETCH(QString, argument);
    QFETCH(QString, text);
    auto view = viewer(bytes);
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    FileTextEdit *edit = view->TextMain();
    view->selectFileRange(start, length);

    if (action == u"cut") {
        view->mnuCut_Click();
    } else if (action == u"editor cut") {
        // QTextEdit's slot on the editor itself, going past the viewer's menu command; the result
        // has to be the same.
        edit->cut();
    } else if (action == u"paste") {
        clipboard()->setText(argument);
        view->mnuPaste_Click();
    } else if (action == u"type") {
        QTest::keyClicks(edit, argument);
    } else {
        // Parses names such as "Shift+Return" and splits them, as keyClick takes the key and its
        // modifiers separately.
        const QKeySequence key(argument);
        QTest::keyClick(edit, key[0].key(), key[0].keyboardModifiers());
    }

    QCOMPARE(edit->fileText(), text);
    // One undo step takes the edit back, every line end as it was; redo makes it again.
    view->mnuUndo_Click();
    QCOMPARE(edit->fileText(), QString::fromLatin1(bytes));
    edit->redo();
    QCOMPARE(edit->fileText(), text);
}

void TestViewerEdit::editorsOwnPasteAndCopyKeepLineEnds()
{
    // The context menu, Shift+Insert, drag and drop and the X11 selection take these paths.
    auto view = viewer("ab\r\ncd\rx\r\n");
    FileTextEdit *edit = view->TextMain();
    // Six characters from 1 are "b\r\ncd\r": the selection crosses a CR LF and ends with a lone
    // CR, and the copy has to keep both.
    view->selectFileRange(1, 6);
    edit->copy();
    QCOMPARE(clipboardText(), u"b\r\ncd\r"_qs);

    clipboard()->setText(u"1\n2"_qs);
    // An empty range at the start puts the caret into the first line, so the pasted LF becomes
    // that line's CR LF.
    view->selectFileRange(0, 0);
    edit->paste();
    QCOMPARE(edit->fileText(), u"1\r\n2ab\r\ncd\rx\r\n"_qs);
}

// The action column holds object names, by which the test looks up the viewer's menu actions.
void TestViewerEdit::shortcutsRunTheMenuCommands_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<Qt::Key>("key");
    QTest::newRow("Ctrl+Z") << u"mnuUndo"_qs << Qt::Key_Z;
    QTest::newRow("Ctrl+X") << u"mnuCut"_qs << Qt::Key_X;
    QTest::newRow("Ctrl+C") << u"mnuCopy"_qs << Qt::Key_C;
    QTest::newRow("Ctrl+V") << u"mnuPaste"_qs << Qt::Key_V;
}

void TestViewerEdit::shortcutsRunTheMenuCommands()
{
    QFETCH(QString, action);
    QFETCH(Qt::Key, key);
    auto view = viewer("some text");
    view->activateWindow();
    // A window's shortcuts act only while it is active, so the key must not be sent earlier.
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->selectFileRange(0, 4);
    auto *command = view->findChild<QAction *>(action);
    QVERIFY(command);
    QSignalSpy triggered(command, &QAction::triggered);

    // The key goes to the text editor, which knows these shortcuts itself. One trigger shows that
    // the menu command got the key rather than the editor, and that it ran once.
    QTest::keyClick(view->TextMain(), key, Qt::ControlModifier);

    QCOMPARE(triggered.size(), 1);
}

QTEST_MAIN(TestViewerEdit)
#include "tst_viewer_edit.moc"
