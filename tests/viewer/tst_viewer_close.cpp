/*
 * Opens viewers through ViewerOwner, edits them, closes them directly or by their owner window,
 * and compares the files, the questions asked and the windows left with what a table row expects.
 * ScriptedMessages hands out its answers in list order, so a test fixes the user's replies before
 * the first close. The tests share one temporary folder and write their files anew before opening
 * them. The last test follows the mark for unsaved edits in the window title through edit, undo
 * and save.
 */
#include "ViewerTestSupport.h"

#include "FileTextEdit.h"

#include <QCloseEvent>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QWindow>

#include <algorithm>

using Answer = Messages::Answer;

// Closing a viewer, or the window that owns it, never drops its edits without a question.
class TestViewerClose : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this before each data row and skips the row when it fails, so no row works in a
    // folder that could not be made.
    void init() { QVERIFY(m_dir.isValid()); }

    void closingAsksAboutEdits_data();
    void closingAsksAboutEdits();
    void everyEditedViewerAsks_data();
    void everyEditedViewerAsks();
    void captionMarksUnsavedEdits_data();
    void captionMarksUnsavedEdits();

private:
    QTemporaryDir m_dir;
};

void TestViewerClose::closingAsksAboutEdits_data()
{
    QTest::addColumn<bool>("byOwner");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<bool>("folderGone");
    QTest::addColumn<bool>("viewerOpen");
    // Not compared in the rows with folderGone, whose file no longer exists after the close.
    QTest::addColumn<QByteArray>("content");
    // A failed save counts 2: the question, then the report of the failure, which the one-entry
    // script leaves to the default answer.
    QTest::addColumn<int>("messages");

    // The viewer opens with its caret before the first character, so inserting "new " into "one\n"
    // gives this text.
    const QByteArray saved("new one\n");
    const QByteArray kept("one\n");
    for (const bool byOwner : {false, true}) {
        const char *how = byOwner ? "owner closed, " : "viewer closed, ";
        QTest::addRow("%sunedited: no question", how)
            << byOwner << false << QList<Answer>{} << false << false << kept << 0;
        QTest::addRow("%sYes saves", how)
            << byOwner << true << QList<Answer>{Answer::Yes} << false << false << saved << 1;
        QTest::addRow("%sNo drops the edits", how)
            << byOwner << true << QList<Answer>{Answer::No} << false << false << kept << 1;
        QTest::addRow("%sCancel keeps it open", how)
            << byOwner << true << QList<Answer>{Answer::Cancel} << false << true << kept << 1;
        // The save fails and says so: the edits stay, in the open viewer.
        QTest::addRow("%sYes, the save fails", how)
            << byOwner << true << QList<Answer>{Answer::Yes} << true << true << QByteArray() << 2;
    }
}

void TestViewerClose::closingAsksAboutEdits()
{
    QFETCH(bool, byOwner);
    QFETCH(bool, edited);
    QFETCH(QList<Answer>, answers);
    QFETCH(bool, folderGone);
    QFETCH(bool, viewerOpen);
    QFETCH(QByteArray, content);
    QFETCH(int, messages);
    const QString folder = m_dir.filePath(QStringLiteral("folder"));
    // The row before may have removed the folder; mkpath also succeeds when it is still there.
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + u"/close.txt"_qs;
    QVERIFY(putFile(path, "one\n"));
    // Declared before the owner and so destroyed after it: a question raised while the windows go
    // is still answered by the script.
    ScriptedMessages scripted(answers);
    ViewerOwner owner;
    owner.window()->show();
    // The QPointer turns null when the viewer is deleted, which lets the end of the test tell a
    // deleted viewer from one kept open.
    QPointer<FormFileView> view = owner.open(path, 1, 0);
    QVERIFY(view);
    if (edited)
        view->ReplaceSelText(u"new "_qs);
    if (folderGone)
        QVERIFY(QDir(folder).removeRecursively());

    const bool closed = byOwner ? owner.window()->close() : view->close();

    QCOMPARE(scripted.texts.size(), messages);
    if (messages > 0) {
        QCOMPARE(scripted.kinds.first(), Messages::Kind::QuestionWithCancel);
        QCOMPARE(scripted.texts.first(), path + u"\r\nThis Text has been changed. May I save it?"_qs);
    }
    // Just the first line of the report is compared; the text after the first CR LF is left open.
    if (folderGone)
        QCOMPARE(scripted.texts.last().section(u"\r\n"_qs, 0, 0), u"A file cannot be saved."_qs);
    else
        QCOMPARE(contentOf(path), content);
    // A viewer kept open keeps its owner open too, and stays owned.
    QCOMPARE(closed, !viewerOpen);
    // The owner is hidden in one case: it was closed itself and no viewer stayed. With Cancel it
    // is !true || true, still visible.
    QCOMPARE(owner.window()->isVisible(), !byOwner || viewerOpen);
    if (viewerOpen) {
        QVERIFY(view && view->isVisible());
        QVERIFY(view->isWindowModified());
        QCOMPARE(view->parentWidget(), owner.window());
    } else {
        // A widget deleted on close goes through the event loop, not inside close(), so the check
        // has to wait for it.
        QTRY_VERIFY(view.isNull());
    }
}

void TestViewerClose::everyEditedViewerAsks_data()
{
    QTest::addColumn<QList<Answer>>("answers");
    QTest::addColumn<int>("saved");
    QTest::addColumn<int>("left");
    QTest::newRow("Yes, Yes: both saved, all closed") << QList<Answer>{Answer::Yes, Answer::Yes} << 2 << 0;
    QTest::newRow("No, Cancel: the second stays, and its owner")
        << QList<Answer>{Answer::No, Answer::Cancel} << 0 << 1;
}

// Saved files and living viewers are counted rather than named, so the result does not depend on
// which viewer is asked first.
void TestViewerClose::everyEditedViewerAsks()
{
    QFETCH(QList<Answer>, answers);
    QFETCH(int, saved);
    QFETCH(int, left);
    ScriptedMessages scripted(answers);
    ViewerOwner owner;
    owner.window()->show();
    QList<QPointer<FormFileView>> views;
    QStringList paths;
    for (const QString &name : {u"first.txt"_qs, u"second.txt"_qs}) {
        paths << m_dir.filePath(name);
        QVERIFY(putFile(paths.last(), "one\n"));
        views << owner.open(paths.last(), 1, 0);
        QVERIFY(views.last());
        views.last()->ReplaceSelText(u"new "_qs);
    }

    QCOMPARE(owner.window()->close(), left == 0);

    QCOMPARE(scripted.texts.size(), 2);
    int written = 0;
    for (const QString &path : paths)
        written += contentOf(path) == "new one\n";
    QCOMPARE(written, saved);
    QTRY_COMPARE(int(std::count_if(views.begin(), views.end(), [](const QPointer<FormFileView> &v) {
                     return !v.isNull();
                 })),
                 left);
    // A viewer is either gone or still visible with its edits marked; one hidden but not deleted
    // fails here.
    for (const QPointer<FormFileView> &view : views)
        QVERIFY(!view || (view->isVisible() && view->isWindowModified()));
    QCOMPARE(owner.window()->isVisible(), left > 0);
}

void TestViewerClose::captionMarksUnsavedEdits_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain name") << u"caption.txt"_qs;
#ifndef Q_OS_WIN
    // Qt's mark is "[*]" in the caption: one in the name itself stays text (Windows names
    // hold no '*').
    QTest::newRow("a name holding [*]") << u"a[*]b.txt"_qs;
#endif
}

void TestViewerClose::captionMarksUnsavedEdits()
{
    QFETCH(QString, name);
    const QString path = m_dir.filePath(name);
    QVERIFY(putFile(path, "text\n"));
    ScriptedMessages scripted({Answer::Yes});
    ViewerOwner owner;
    FormFileView *view = owner.open(path, 1, 0);
    QVERIFY(view);
    // The QWindow holds the title with Qt's placeholder resolved, while windowTitle() would return
    // it with the raw "[*]".
    QWindow *shown = view->windowHandle();
    QCOMPARE(shown->title(), path);

    view->ReplaceSelText(u"more "_qs);
    QCOMPARE(shown->title(), path + u'*');
    QCOMPARE(view->Path(), path);

    // Undone back to the text as read: nothing unsaved.
    view->mnuUndo_Click();
    QCOMPARE(shown->title(), path);
    view->ReplaceSelText(u"more "_qs);
    view->mnuSave_Click();
    QCOMPARE(shown->title(), path);
    QCOMPARE(contentOf(path), QByteArray("more text\n"));
    QVERIFY(view->close());
    // One question in all, from the explicit save: the close after it found nothing unsaved and
    // asked nothing.
    QCOMPARE(scripted.texts, QStringList{u"May I save this Text?"_qs});
}

QTEST_MAIN(TestViewerClose)
#include "tst_viewer_close.moc"
