/*
 * Checks how search hits are stored and how views get to see them. ResultRows keeps line texts and
 * paths and shares repeated ones, ResultListModel cuts long lines for drawing, and ResultList adds
 * the hit positions and announces new rows to a row model and a path model. An appended row is
 * stored at once, but a model counts it only after announce(), flush() or a turn of the event
 * loop. The tests therefore read rows() for what is stored and the models for what a view would
 * see. Clearing empties the store and both models together.
 */
#include "ResultList.h"
#include "ResultListModel.h"
#include "ResultRows.h"

#include <QSignalSpy>
#include <QTest>

class tst_ResultRows : public QObject
{
    Q_OBJECT

private slots:
    void rowText_data();
    void rowText();
    void hitsOnOneLineShareItsText();
    void textsComeBackWhole_data();
    void textsComeBackWhole();
    void pathsAreShared();
    void longLinesAreCutWhenDrawnOnly();
    void hitPositionsKeepOneTrailingZero();
    void eachRowKeepsItsHitLength();
    void viewsHearOfRowsInBatches();
    void clearEmptiesAllThree();
    void manyRowsBeyondTheOldCap();
};

void tst_ResultRows::rowText_data()
{
    QTest::addColumn<int>("selY");
    QTest::addColumn<int>("selX");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // The line is passed counting from 0 and shown from 1, while the column is shown as passed: 11
    // and 5 become 00012/00005.
    QTest::newRow("twelfth line, column 5") << 11 << 5 << "abc" << "00012/00005 |abc";
    QTest::newRow("first line, first column") << 0 << 1 << "kw" << "00001/00001 |kw";
    // Five digits are a minimum, filled with zeros, not a limit: 123455 + 1 is shown as 123456,
    // and the prefix grows by one character.
    QTest::newRow("six-digit line kept whole") << 123455 << 7 << "x" << "123456/00007 |x";
    QTest::newRow("six-digit column kept whole") << 0 << 1234567 << "y" << "00001/1234567 |y";
    QTest::newRow("empty line text") << 2 << 3 << "" << "00003/00003 |";
    // The text may itself hold a bar, a tab or spaces at its ends, so code that splits a row must
    // go by the length of the prefix, not search for characters from the end.
    QTest::newRow("text kept unchanged") << 0 << 2 << " \t|ü日本 " << "00001/00002 | \t|ü日本 ";
}

void tst_ResultRows::rowText()
{
    QFETCH(int, selY);
    QFETCH(int, selX);
    QFETCH(QString, line);
    QFETCH(QString, expected);

    ResultRows rows;
    rows.append(selY, selX, line, QStringLiteral("/tmp/a.txt"));
    QCOMPARE(rows.count(), 1);
    QCOMPARE(rows.rowText(0), expected);
    QCOMPARE(rows.path(0), QStringLiteral("/tmp/a.txt"));
}

void tst_ResultRows::hitsOnOneLineShareItsText()
{
    ResultRows rows;
    const QString path = QStringLiteral("/r/f.c");
    // Each hit brings its own copy of the line, as a scan that decodes per hit would.
    rows.append(4, 1, QString(QStringLiteral("int a; int b;")), path);
    // Same line and path as the row before, so the text is stored once; only the column, 8, is
    // new.
    rows.append(4, 8, QString(QStringLiteral("int a; int b;")), path);
    rows.append(5, 1, QString(QStringLiteral("int c;")), path);
    // The line number and text match the row before, but the path differs, so this one is stored
    // separately. That makes three stored lines for four rows.
    rows.append(5, 1, QString(QStringLiteral("int c;")), QStringLiteral("/r/g.c"));

    QCOMPARE(rows.count(), 4);
    QCOMPARE(rows.lineCount(), 3); // one stored line for the two hits of line 5 of f.c
    QCOMPARE(rows.lineText(1), QStringLiteral("int a; int b;"));
    QCOMPARE(rows.rowText(1), QStringLiteral("00005/00008 |int a; int b;"));
    QCOMPARE(rows.rowText(3), QStringLiteral("00006/00001 |int c;"));
    QCOMPARE(rows.path(3), QStringLiteral("/r/g.c"));

    // Two stretches of one very long line, of equal length: each row keeps its own.
    rows.append(9, 10, QString(QStringLiteral("first stretch")), path);
    // Line number, path and length all equal those of the row before; only the characters differ.
    // Sharing decided without comparing the text would give this row "first stretch".
    rows.append(9, 90000, QString(QStringLiteral("other stretch")), path);
    QCOMPARE(rows.lineText(4), QStringLiteral("first stretch"));
    QCOMPARE(rows.lineText(5), QStringLiteral("other stretch"));
}

void tst_ResultRows::textsComeBackWhole_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("ASCII") << QStringLiteral("plain ascii");
    // U+00FF is the last character that fits in 8 bits, the upper edge of what Latin-1 can hold.
    QTest::newRow("Latin-1") << QStringLiteral("caf\u00e9 \u00ff");
    QTest::newRow("Japanese") << QStringLiteral("\u691c\u7d22 kw");
    QTest::newRow("surrogate pair") << QString::fromUcs4(U"kw \U0001F600 end");
    QTest::newRow("empty") << QString();
    // The length 6 is given because the text holds a NUL; without it the string would end after
    // the "a".
    QTest::newRow("NUL and controls") << QString::fromUtf16(u"a\0b\tc\x1b", 6);
    QTest::newRow("long Latin-1") << QString(600'000, QChar(0xe9));
    QTest::newRow("long wide") << QString(600'000, QChar(0x3042));
}

void tst_ResultRows::textsComeBackWhole()
{
    QFETCH(QString, line);
    // Stored between other lines of both kinds, so that blocks fill and alignment matters.
    ResultRows rows;
    // Long lines are repeated less: 5 times 600'000 characters is already 3 million, while 3000
    // times would be 1.8 billion.
    const int times = line.size() > 1000 ? 5 : 3000;
    for (int i = 0; i < times; ++i) {
        // Every third filler line starts with a character beyond Latin-1 and the others are ASCII,
        // so the line under test gets neighbours of both sorts.
        rows.append(i, 1, i % 3 ? QStringLiteral("short %1").arg(i) : QStringLiteral("\u3042%1").arg(i), QStringLiteral("/p"));
        rows.append(i, 2, line, QStringLiteral("/q"));
    }
    // Reading starts only after all rows are stored, so a text damaged by a later append would be
    // noticed. Each round added two rows: the filler is row 2i and the line under test row 2i + 1.
    for (int i = 0; i < times; ++i) {
        QCOMPARE(rows.lineText(2 * i + 1), line);
        QCOMPARE(rows.lineText(2 * i), i % 3 ? QStringLiteral("short %1").arg(i) : QStringLiteral("\u3042%1").arg(i));
    }
}

void tst_ResultRows::pathsAreShared()
{
    ResultRows rows;
    for (int i = 0; i < 3; ++i)
        rows.append(i, 1, QStringLiteral("kw"), QString(QStringLiteral("/same/file")));
    rows.append(0, 1, QStringLiteral("kw"), QStringLiteral("/other/file"));
    QCOMPARE(rows.pathCount(), 2);
    // Compares addresses, not characters: rows 0 and 2 must hand out the same buffer.
    QCOMPARE(rows.path(0).constData(), rows.path(2).constData());
    QCOMPARE(rows.path(0), QStringLiteral("/same/file"));
    QCOMPARE(rows.path(3), QStringLiteral("/other/file"));
}

void tst_ResultRows::longLinesAreCutWhenDrawnOnly()
{
    ResultRows rows;
    const QString line(1'000'000, QLatin1Char('x'));
    rows.append(0, 1, line, QStringLiteral("/big"));
    // A surrogate pair straddling the cut is not split.
    QString emoji(ResultListModel::DrawnLineLength - 1, QLatin1Char('a'));
    // The emoji takes two UTF-16 units and starts at index DrawnLineLength - 1. Its first half is
    // the last unit within the limit and its second half the first one beyond it.
    emoji += QString::fromUcs4(U"\U0001F600") + QStringLiteral("tail");
    rows.append(1, 1, emoji, QStringLiteral("/big"));

    // The store returns the line in full. The 13 is the prefix: five digits, a slash, five digits,
    // a space and the bar.
    QCOMPARE(rows.rowText(0).size(), 13 + line.size());
    ResultListModel model(rows, ResultListModel::Column::RowText);
    // The model does not count the stored rows until this call, so index(0) would be invalid
    // before it.
    model.announce();
    const QString drawn = model.data(model.index(0)).toString();
    QCOMPARE(drawn.size(), 13 + ResultListModel::DrawnLineLength + 1);
    QVERIFY(drawn.endsWith(QChar(0x2026)));
    QVERIFY(drawn.startsWith(QStringLiteral("00001/00001 |xxx")));
    const QString drawnEmoji = model.data(model.index(1)).toString();
    // The last unit is the ellipsis and the one before it the end of the kept text. The pair is
    // dropped whole, which leaves an "a" there.
    QVERIFY(!drawnEmoji.at(drawnEmoji.size() - 2).isHighSurrogate());
    QVERIFY(drawnEmoji.endsWith(QStringLiteral("a") + QChar(0x2026)));

    // An occurrence far into a long line: the drawn text is cut around it, both ends marked.
    QString far(300'000, u' ');
    // Index 250'000 counts from 0; the column passed to append() counts from 1, hence 250'001.
    far.replace(250'000, 6, QStringLiteral("needle"));
    rows.append(2, 250'001, far, QStringLiteral("/big"));
    model.announce();
    const QModelIndex farRow = model.index(2);
    const QString drawnFar = model.data(farRow).toString();
    const qsizetype hit = model.data(farRow, ResultListModel::HitIndexRole).toLongLong();
    // The prefix "00003/250001 |" has a six-digit column and is 14 long, so readers of the role
    // cannot assume 13.
    QCOMPARE(model.data(farRow, ResultListModel::LineStartRole).toLongLong(), 14);
    QVERIFY(drawnFar.startsWith(QStringLiteral("00003/250001 |") + QChar(0x2026)));
    QVERIFY(drawnFar.endsWith(QChar(0x2026)));
    QCOMPARE(drawnFar.size(), 14 + ResultListModel::DrawnLineLength + 2);
    // The hit index refers to the drawn text, with the cut and the leading ellipsis already
    // counted, and not to the stored line.
    QCOMPARE(drawnFar.mid(hit, 6), QStringLiteral("needle"));
    // A short line: the occurrence at its column.
    QCOMPARE(model.data(model.index(0), ResultListModel::HitIndexRole).toLongLong(), 13);
}

void tst_ResultRows::hitPositionsKeepOneTrailingZero()
{
    ResultList list;
    QVERIFY(list.hitPositions().isEmpty()); // nothing before the first clearing
    list.clear();
    QCOMPARE(list.hitPositions(), QList<int>{0});
    list.append(0, 3, 3, QStringLiteral("a kw"), QStringLiteral("/f"));
    // A new position goes in front of the closing 0, so the list is always one longer than the
    // number of rows.
    QCOMPARE(list.hitPositions(), (QList<int>{3, 0}));
    list.append(0, 4, 4, QStringLiteral("a kw"), QStringLiteral("/f"));
    list.append(2, 1, 17, QStringLiteral("kw"), QStringLiteral("/f"));
    QCOMPARE(list.hitPositions(), (QList<int>{3, 4, 17, 0}));
    list.clear();
    QCOMPARE(list.hitPositions(), QList<int>{0});
    list.append(0, 1, 9, QStringLiteral("kw"), QStringLiteral("/g"));
    QCOMPARE(list.hitPositions(), (QList<int>{9, 0}));

    // Rows that arrive before any clearing still get the trailing 0.
    ResultList fresh;
    fresh.append(0, 1, 5, QStringLiteral("kw"), QStringLiteral("/h"));
    QCOMPARE(fresh.hitPositions(), (QList<int>{5, 0}));
}

// Matches of one line may differ in length; rows that share the line keep each its own.
void tst_ResultRows::eachRowKeepsItsHitLength()
{
    ResultList list;
    const QString line = QStringLiteral("ab abc abcd");
    // The three matches are "ab" at column 1, "abc" at 4 and "abcd" at 8, so their lengths are 2,
    // 3 and 4 while the text is stored once.
    list.append(0, 1, 1, line, QStringLiteral("/r/f.c"), 2);
    list.append(0, 4, 4, line, QStringLiteral("/r/f.c"), 3);
    list.append(0, 8, 8, line, QStringLiteral("/r/f.c"), 4);
    // 70000 does not fit in 16 bits, so a narrower field would change it. The length is kept as
    // given, even though the text has one character.
    list.append(1, 1, 13, QStringLiteral("x"), QStringLiteral("/r/g.c"), 70000);

    QCOMPARE(list.rows().lineCount(), 2);
    const QList<int> lengths{list.rows().hitLength(0), list.rows().hitLength(1), list.rows().hitLength(2),
                             list.rows().hitLength(3)};
    QCOMPARE(lengths, (QList<int>{2, 3, 4, 70000}));

    list.clear();
    list.append(2, 5, 9, line, QStringLiteral("/r/f.c"), 1);
    QCOMPARE(list.rows().hitLength(0), 1);
}

void tst_ResultRows::viewsHearOfRowsInBatches()
{
    ResultList list;
    list.clear();
    QSignalSpy inserted(list.rowModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy pathsInserted(list.pathModel(), &QAbstractItemModel::rowsInserted);
    for (int i = 0; i < 500; ++i)
        list.append(i, 1, i + 1, QStringLiteral("kw"), QStringLiteral("/f"));

    // Counted at once, shown later: the views have not been told yet.
    QCOMPARE(list.count(), 500);
    QCOMPARE(list.rowModel()->rowCount(), 0);
    QCOMPARE(inserted.count(), 0);

    // The event loop runs: one insertion for the whole batch.
    QTRY_COMPARE(list.rowModel()->rowCount(), 500);
    QCOMPARE(inserted.count(), 1);
    // The signal's arguments are parent, first and last. Last is inclusive, so 500 rows are
    // announced as 0 to 499.
    QCOMPARE(inserted.first().at(1).toInt(), 0);
    QCOMPARE(inserted.first().at(2).toInt(), 499);
    QCOMPARE(pathsInserted.count(), 1);
    QCOMPARE(list.pathModel()->rowCount(), 500);

    list.append(500, 1, 501, QStringLiteral("kw"), QStringLiteral("/f"));
    // Announces the row right away, without waiting for the event loop.
    list.flush();
    QCOMPARE(list.rowModel()->rowCount(), 501);
    QCOMPARE(list.rowModel()->data(list.rowModel()->index(500)).toString(), QStringLiteral("00501/00001 |kw"));
    QCOMPARE(list.pathModel()->data(list.pathModel()->index(500)).toString(), QStringLiteral("/f"));
    list.flush(); // nothing new: no empty insertion
    QCOMPARE(inserted.count(), 2);
}

void tst_ResultRows::clearEmptiesAllThree()
{
    ResultList list;
    list.clear();
    for (int i = 0; i < 10; ++i)
        list.append(i, 1, i + 1, QStringLiteral("kw"), QStringLiteral("/f%1").arg(i));
    list.flush();
    // Rows stored but not yet shown are dropped as well.
    list.append(10, 1, 11, QStringLiteral("kw"), QStringLiteral("/late"));
    QSignalSpy reset(list.rowModel(), &QAbstractItemModel::modelReset);
    list.clear();
    QCOMPARE(reset.count(), 1);
    QCOMPARE(list.count(), 0);
    QCOMPARE(list.rowModel()->rowCount(), 0);
    QCOMPARE(list.pathModel()->rowCount(), 0);
    QCOMPARE(list.rows().pathCount(), 0);
    // Gives an announcement still pending from the append before the clearing time to fire; it
    // must not bring "/late" back or add empty rows.
    QTest::qWait(30);
    QCOMPARE(list.rowModel()->rowCount(), 0);

    list.append(0, 2, 2, QStringLiteral("akw"), QStringLiteral("/again"));
    list.flush();
    QCOMPARE(list.rowModel()->data(list.rowModel()->index(0)).toString(), QStringLiteral("00001/00002 |akw"));

    // The first row after a clearing, on the same line of the same path string as the last
    // row before it, is stored afresh: nothing is shared across the clearing.
    const QString path = QStringLiteral("/same");
    list.append(10, 1, 11, QStringLiteral("kw"), path);
    list.clear();
    list.append(10, 1, 11, QStringLiteral("kw"), path);
    QCOMPARE(list.rows().lineCount(), 1);
    QCOMPARE(list.rows().pathCount(), 1);
    QCOMPARE(list.rows().rowText(0), QStringLiteral("00011/00001 |kw"));
    QCOMPARE(list.rows().path(0), path);
    // The position from before the clearing is gone as well: one row, one position, then the 0.
    QCOMPARE(list.hitPositions(), QList<int>({11, 0}));
}

void tst_ResultRows::manyRowsBeyondTheOldCap()
{
    ResultList list;
    list.clear();
    const QString line = QStringLiteral("kw kw kw kw");
    const int rows = 100'000;
    // Four hits a line: i / 4 is the line and i % 4 picks column 1, 4, 7 or 10. 100'000 rows thus
    // need 25'000 stored lines.
    for (int i = 0; i < rows; ++i)
        list.append(i / 4, 1 + 3 * (i % 4), 3 * i + 1, line, QStringLiteral("/one/file"));
    list.flush();
    QCOMPARE(list.count(), rows);
    QCOMPARE(list.rowModel()->rowCount(), rows);
    QCOMPARE(list.hitPositions().size(), rows + 1);
    QCOMPARE(list.hitPositions().at(rows - 1), 3 * (rows - 1) + 1);
    QCOMPARE(list.hitPositions().last(), 0);
    QCOMPARE(list.rows().lineCount(), rows / 4);
    QCOMPARE(list.rows().rowText(rows - 1), QStringLiteral("25000/00010 |kw kw kw kw"));
    // 32767 is the largest signed 16-bit number. 32767 / 4 = 8191 is shown as 08192, and the
    // remainder 3 again gives column 10.
    QCOMPARE(list.rows().rowText(32767), QStringLiteral("08192/00010 |kw kw kw kw"));
}

// Starts an application without a display. It still has an event loop, which the batched
// announcements need.
QTEST_GUILESS_MAIN(tst_ResultRows)
#include "tst_resultrows.moc"
