/*
 * Feeds texts to Module1::GetLinePos and checks the two results: LineNo, the number of line ends,
 * and LineLens, the length of each line in UTF-16 units without its end, which makes LineNo + 1
 * entries.
 */
#include "LinePos.h"

#include <QTest>

// GetLinePos: CR LF, a lone LF and a lone CR each end one line.
class TestLinePos : public QObject
{
    Q_OBJECT

private slots:
    void getLinePos_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lineNo");
        QTest::addColumn<QList<int>>("lineLens");
        QTest::newRow("empty") << "" << 0 << QList<int>{0};
        QTest::newRow("a b CR LF") << "ab\r\n" << 1 << QList<int>{2, 0};
        QTest::newRow("CR CR") << "\r\r" << 2 << QList<int>{0, 0, 0};
        QTest::newRow("a LF b") << "a\nb" << 1 << QList<int>{1, 1};
        // The empty line between the two ends has its own entry of 0.
        QTest::newRow("LF CR is two ends") << "a\n\rb" << 2 << QList<int>{1, 0, 1};
        QTest::newRow("CR LF LF") << "a\r\n\nb" << 2 << QList<int>{1, 0, 1};
        QTest::newRow("lone CR") << "ab\rcd" << 1 << QList<int>{2, 2};
        QTest::newRow("CR LF lines") << "x\r\nab kw" << 1 << QList<int>{1, 5};
        QTest::newRow("surrogate pair counts two") << u"\U0001F600k"_qs << 0 << QList<int>{3};
    }
    void getLinePos()
    {
        QFETCH(QString, text);
        LinePos pos;
        // Stale values, with more entries than a row expects, show that the call replaces the old
        // content rather than adding to it.
        pos.LineNo = 42;
        pos.LineLens = {7, 7, 7, 7, 7, 7};
        Module1::GetLinePos(text, pos);
        QTEST(pos.LineNo, "lineNo");
        QTEST(pos.LineLens, "lineLens");
    }
};

QTEST_GUILESS_MAIN(TestLinePos)
#include "tst_linepos.moc"
