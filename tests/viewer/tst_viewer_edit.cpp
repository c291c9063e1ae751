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
    if (text.isNull())
        clipboard()->clear();
    else
        clipboard()->setText(text);
}

QString clipboardText()
{
    const QMimeData *data = clipboard()->mimeData();
    return data && data->hasText() ? data->text() : QString();
}

using Keys = QList<QKeyCombination>;

} // namespace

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
    std::unique_ptr<FormFileView> viewer(const QByteArray &bytes)
    {
        return shownViewer(m_dir, QStringLiteral("edit.txt"), bytes);
    }

    QTemporaryDir m_dir;
};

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
    QTest::newRow("cut over a line end")
        << QByteArray("ab\r\ncd") << 1 << 4 << old << "cut" << "ad" << 1 << "" << "b\r\nc";
    QTest::newRow("paste at the caret: pasted text selected")
        << QByteArray("abc") << 1 << 0 << "XY" << "paste" << "aXYbc" << 1 << "XY" << "XY";
    QTest::newRow("paste over a selection")
        << QByteArray("abcdef") << 1 << 3 << "XY" << "paste" << "aXYef" << 1 << "XY" << "XY";
    QTest::newRow("paste without text on the clipboard removes the selection")
        << QByteArray("abcdef") << 1 << 3 << none << "paste" << "aef" << 1 << "" << none;
    QTest::newRow("paste at the end appends")
        << QByteArray("abc") << 3 << 0 << "XY" << "paste" << "abcXY" << 3 << "XY" << "XY";
    QTest::newRow("pasted line ends become the file's")
        << QByteArray("ab\r\ncd\r\n") << 1 << 0 << "1\n2\r\n3\r" << "paste"
        << "a1\r\n2\r\n3\r\nb\r\ncd\r\n" << 1 << "1\r\n2\r\n3\r\n" << "1\n2\r\n3\r";
    QTest::newRow("pasted at a line end, the line keeps its own end")
        << QByteArray("ab\ncd\r\nef\r\n") << 2 << 0 << "x\ny" << "paste"
        << "abx\ny\r\ncd\r\nef\r\n" << 2 << "x\ny" << "x\ny";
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

void TestViewerEdit::undoRestoresTheTextBefore()
{
    QFETCH(QStringList, commands);
    // Mixed line ends: undo has to bring back each removed line end as it was.
    const QByteArray bytes("one\r\ntwo\nthree\rfour\r\n");
    auto view = viewer(bytes);
    const QString original = view->TextMain()->fileText();
    QCOMPARE(original, QString::fromLatin1(bytes));

    view->selectFileRange(2, 12);
    for (const QString &command : commands) {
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
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<Keys>("keys");
    QTest::addColumn<QString>("text");

    // Document positions in "aa\r\nbb\ncc\r\n": CR LF is its dominant line end, bb ends in LF.
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        return QKeyCombination(m, k);
    };
    QTest::newRow("Enter at a line's end: the line keeps its end")
        << 5 << 0 << Keys{key(Qt::Key_Return), key(Qt::Key_N)} << u"aa\r\nbb\nn\r\ncc\r\n"_qs;
    QTest::newRow("Shift+Enter ends a line too")
        << 5 << 0 << Keys{key(Qt::Key_Return, Qt::ShiftModifier)} << u"aa\r\nbb\n\r\ncc\r\n"_qs;
    QTest::newRow("Enter at a line's start")
        << 3 << 0 << Keys{key(Qt::Key_Return)} << u"aa\r\n\r\nbb\ncc\r\n"_qs;
    QTest::newRow("Enter inside a line")
        << 4 << 0 << Keys{key(Qt::Key_Enter)} << u"aa\r\nb\r\nb\ncc\r\n"_qs;
    QTest::newRow("typing in a line") << 4 << 0 << Keys{key(Qt::Key_X)} << u"aa\r\nbxb\ncc\r\n"_qs;
    QTest::newRow("Backspace joins with the line above")
        << 6 << 0 << Keys{key(Qt::Key_Backspace)} << u"aa\r\nbbcc\r\n"_qs;
    QTest::newRow("Delete joins with the line below")
        << 2 << 0 << Keys{key(Qt::Key_Delete)} << u"aabb\ncc\r\n"_qs;
    QTest::newRow("typing over a line end") << 4 << 3 << Keys{key(Qt::Key_Z)} << u"aa\r\nbzc\r\n"_qs;
    QTest::newRow("typed, then undone")
        << 4 << 3
        << Keys{key(Qt::Key_Return), key(Qt::Key_X), key(Qt::Key_Z, Qt::ControlModifier),
                key(Qt::Key_Z, Qt::ControlModifier)}
        << u"aa\r\nbb\ncc\r\n"_qs;
}

void TestViewerEdit::lineEndsSurviveEditing()
{
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(Keys, keys);
    QFETCH(QString, text);
    auto view = viewer("aa\r\nbb\ncc\r\n");
    view->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    FileTextEdit *edit = view->TextMain();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(start);
    cursor.setPosition(start + length, QTextCursor::KeepAnchor);
    edit->setTextCursor(cursor);

    for (const QKeyCombination key : keys)
        QTest::keyClick(edit, key.key(), key.keyboardModifiers());

    QCOMPARE(edit->fileText(), text);
}

void TestViewerEdit::editorsOwnPasteAndCopyKeepLineEnds()
{
    // The context menu, Shift+Insert, drag and drop and the X11 selection take these paths.
    auto view = viewer("ab\r\ncd\rx\r\n");
    FileTextEdit *edit = view->TextMain();
    view->selectFileRange(1, 6);
    edit->copy();
    QCOMPARE(clipboardText(), u"b\r\ncd\r"_qs);

    clipboard()->setText(u"1\n2"_qs);
    view->selectFileRange(0, 0);
    edit->paste();
    QCOMPARE(edit->fileText(), u"1\r\n2ab\r\ncd\rx\r\n"_qs);
}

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
    QVERIFY(QTest::qWaitForWindowActive(view.get()));
    view->selectFileRange(0, 4);
    auto *command = view->findChild<QAction *>(action);
    QVERIFY(command);
    QSignalSpy triggered(command, &QAction::triggered);

    QTest::keyClick(view->TextMain(), key, Qt::ControlModifier);

    QCOMPARE(triggered.size(), 1);
}

QTEST_MAIN(TestViewerEdit)
#include "tst_viewer_edit.moc"
