#include "CPathSplit.h"
#include "CStrCut.h"

#include <QTest>

// The path splitter and the string cutter.
class TestPathTools : public QObject
{
    Q_OBJECT

private slots:
    void afterLast_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("expected");
        QTest::newRow("file name") << "/a/b/c.txt" << "/" << "c.txt";
        QTest::newRow("backslash path") << "C:\\x\\y.h" << "\\" << "y.h";
        QTest::newRow("no separator: whole text") << "name.txt" << "/" << "name.txt";
        QTest::newRow("ends in separator") << "/a/b/" << "/" << "";
        QTest::newRow("longer separator") << "a::b::c" << "::" << "c";
        QTest::newRow("empty separator") << "abc" << "" << "abc";
        QTest::newRow("non-ASCII") << u"/д/日本.txt"_qs << "/" << u"日本.txt"_qs;
    }
    void afterLast()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QFETCH(QString, expected);
        QCOMPARE(CPathSplit().AfterLast(text, separator), expected);
    }

    void cutHead_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("head");
        QTest::addColumn<QString>("rest");
        QTest::newRow("one") << "abc" << 1 << "a" << "bc";
        QTest::newRow("all") << "abc" << 3 << "abc" << "";
        QTest::newRow("past the end is clamped") << "abc" << 7 << "abc" << "";
        QTest::newRow("zero") << "abc" << 0 << "" << "abc";
        QTest::newRow("negative is clamped") << "abc" << -2 << "" << "abc";
    }
    void cutHead()
    {
        QFETCH(QString, source);
        QFETCH(int, count);
        QString target = QStringLiteral("old");
        CStrCut().CutHead(source, target, count);
        QTEST(target, "head");
        QTEST(source, "rest");
    }
};

QTEST_GUILESS_MAIN(TestPathTools)
#include "tst_pathtools.moc"
