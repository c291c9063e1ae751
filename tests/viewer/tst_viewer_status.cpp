/*
 * Checks the line a file view reports about its selection: row, column and selected text. A data
 * table feeds ranges of file offsets through one test that compares the whole string. The other
 * tests cover what a single range cannot show: changes over time, keyboard input, a backward
 * selection, six-digit numbers and painting. Each run opens its own viewer, always under the same
 * file name in one temporary folder that lives as long as the test object.
 */
#include "ViewerTestSupport.h"

#include "FileTextEdit.h"

#include <QImage>
#include <QTemporaryDir>
#include <QTextCursor>

namespace {

// Rows of the image's top strip (height rows) that hold a pixel unlike the top-left one.
bool stripHasInk(const QImage &image, int height)
{
    // The corner pixel stands for the background, so nothing may be drawn over it.
    const QRgb background = image.pixel(0, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                return true;
    return false;
}

} // namespace

class TestViewerStatus : public QObject
{
    Q_OBJECT

private slots:
    void statusLine_data();
    void statusLine();
    void emptyUntilTheSelectionFirstChanges();
    void followsTheCaretBySignal();
    void selectionStartIsTheLowerEnd();
    void numbersKeepAllTheirDigits();
    void drawnInTheTopStrip();

private:
    std::unique_ptr<FormFileView> viewer(const QByteArray &bytes)
    {
        return shownViewer(m_dir, QStringLiteral("status.txt"), bytes);
    }

    QTemporaryDir m_dir;
};

void TestViewerStatus::statusLine_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("status");

    QByteArray twelve;
    for (int i = 0; i < 11; ++i)
        twelve += "line\r\n";
    twelve += "1234abcdef";
    QTest::newRow("abc from column 5 of line 12")
        << twelve << 70 << 3 << u"Sel XY - [Y00012/X00005] | Sel Text - [abc]"_qs;
    // CR and LF each count in the offset but end one line together, so offset 4 is the c.
    QTest::newRow("caret after the first CR LF")
        << QByteArray("ab\r\ncd\r\n") << 4 << 0 << u"Sel XY - [Y00002/X00001] | Sel Text - []"_qs;
    QTest::newRow("first character")
        << QByteArray("abc") << 0 << 1 << u"Sel XY - [Y00001/X00001] | Sel Text - [a]"_qs;
    QTest::newRow("a lone LF ends a line")
        << QByteArray("ab\ncd") << 3 << 0 << u"Sel XY - [Y00002/X00001] | Sel Text - []"_qs;
    QTest::newRow("a lone CR ends a line")
        << QByteArray("ab\rcd") << 4 << 1 << u"Sel XY - [Y00002/X00002] | Sel Text - [d]"_qs;
    QTest::newRow("LF CR is two line ends")
        << QByteArray("a\n\rb") << 3 << 1 << u"Sel XY - [Y00003/X00001] | Sel Text - [b]"_qs;
    QTest::newRow("a tab is one column")
        << QByteArray("\t\tx") << 2 << 1 << u"Sel XY - [Y00001/X00003] | Sel Text - [x]"_qs;
    // The start counts UTF-16 units, not bytes: the emoji is 4 bytes in UTF-8 but 2 units, which
    // puts x at 2.
    QTest::newRow("a surrogate pair is two columns")
        << u"😀x"_qs.toUtf8() << 2 << 1 << u"Sel XY - [Y00001/X00003] | Sel Text - [x]"_qs;
    QTest::newRow("a paragraph separator is a character of its line")
        << u"a\u2029bc\nd"_qs.toUtf8() << 2 << 1 << u"Sel XY - [Y00001/X00003] | Sel Text - [b]"_qs;
    QTest::newRow("same text, other start")
        << QByteArray("ab ab") << 3 << 2 << u"Sel XY - [Y00001/X00004] | Sel Text - [ab]"_qs;
    // Offsets 1 to 9 run from b through the lone CR. The CR LF takes 2 of the 9 but is drawn as
    // one arrow.
    QTest::newRow("line ends in the selection drawn as arrows")
        << QByteArray("ab\r\ncd\nef\rg") << 1 << 9
        << u"Sel XY - [Y00001/X00002] | Sel Text - [b\u21b5cd\u21b5ef\u21b5]"_qs;
    QTest::newRow("letters as they are")
        << QByteArray("x Ab\tC") << 2 << 4 << u"Sel XY - [Y00001/X00003] | Sel Text - [Ab\tC]"_qs;
}

void TestViewerStatus::statusLine()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, start);
    QFETCH(int, length);
    QFETCH(QString, status);
    auto view = viewer(bytes);

    view->selectFileRange(start, length);

    QCOMPARE(view->StatusLine(), status);
}

void TestViewerStatus::emptyUntilTheSelectionFirstChanges()
{
    auto view = viewer("first\r\nsecond");
    QCOMPARE(view->StatusLine(), QString());

    // The same selection again changes nothing.
    view->selectFileRange(0, 0);
    QCOMPARE(view->StatusLine(), QString());

    view->selectFileRange(2, 0);
    QCOMPARE(view->StatusLine(), u"Sel XY - [Y00001/X00003] | Sel Text - []"_qs);
    // Back at offset 0 the line is printed: it was empty for want of a change, not because of the
    // position.
    view->selectFileRange(0, 0);
    QCOMPARE(view->StatusLine(), u"Sel XY - [Y00001/X00001] | Sel Text - []"_qs);
}

void TestViewerStatus::followsTheCaretBySignal()
{
    auto view = viewer("one\r\ntwo\r\nthree");
    FileTextEdit *text = view->TextMain();

    // No event loop runs between the keys and the checks: the selection's signals print.
    QTest::keyClick(text, Qt::Key_Down);
    QCOMPARE(view->StatusLine(), u"Sel XY - [Y00002/X00001] | Sel Text - []"_qs);
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(text, Qt::Key_Right, Qt::ShiftModifier);
    QCOMPARE(view->StatusLine(), u"Sel XY - [Y00002/X00001] | Sel Text - [tw]"_qs);
    // Typing replaces the selected tw, so the line becomes XYZo with the caret after three
    // letters, at column 4.
    QTest::keyClicks(text, u"XYZ"_qs);
    QCOMPARE(view->StatusLine(), u"Sel XY - [Y00002/X00004] | Sel Text - []"_qs);
}

void TestViewerStatus::selectionStartIsTheLowerEnd()
{
    auto view = viewer("abc\r\ndef");
    // Cursor positions count a line end once, so 6 lies after de, where the file offset would be
    // 7. The anchor at 6 and the caret at 1 make a backward selection.
    QTextCursor cursor = view->TextMain()->textCursor();
    cursor.setPosition(6);
    cursor.setPosition(1, QTextCursor::KeepAnchor);
    view->TextMain()->setTextCursor(cursor);

    QCOMPARE(view->StatusLine(), u"Sel XY - [Y00001/X00002] | Sel Text - [bc\u21b5de]"_qs);
}

void TestViewerStatus::numbersKeepAllTheirDigits()
{
    auto view = viewer("");
    // Edits may grow a text past what a file may have to be loaded.
    view->ReplaceSelText(QString(u"\n"_qs).repeated(123456) + QString(100000, u'a') + u'b');
    QCOMPARE(view->TextMain()->fileText().size(), 223457);

    view->selectFileRange(223456, 1);

    QCOMPARE(view->StatusLine(), u"Sel XY - [Y123457/X100001] | Sel Text - [b]"_qs);
}

void TestViewerStatus::drawnInTheTopStrip()
{
    auto view = viewer("some text to select");
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    QWidget *client = view->centralWidget();
    const int strip = view->TextMain()->geometry().top();
    QVERIFY(strip > 0);
    // The strip must be blank before the first selection, or the ink found later would prove
    // nothing.
    QVERIFY(!stripHasInk(client->grab().toImage(), strip));

    view->selectFileRange(5, 4);

    // Each grab paints the client area anew: the line stays across repaints.
    QVERIFY(stripHasInk(client->grab().toImage(), strip));
    QVERIFY(stripHasInk(client->grab().toImage(), strip));
}

QTEST_MAIN(TestViewerStatus)
#include "tst_viewer_status.moc"
