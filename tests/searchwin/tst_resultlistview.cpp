/*
 * Drives a list view shown on screen and filled from a ResultList, and checks row geometry,
 * scrolling, keys, clicks, painting and the shortening of row text. Qt Test runs init() and
 * cleanup() around each test function and data row, so no rows or scroll position carry over. A
 * row reaches the view in two steps, stored by append() and announced by flush(), so the tests
 * flush before they ask the model for an index. Expected positions come from rowHeight() and the
 * viewport's size, which keeps them independent of font and style. The text test uses just the
 * view's font and calls ResultRowDelegate::fitted() directly.
 */
#include "ResultList.h"
#include "ResultListView.h"
#include "ResultRowDelegate.h"

#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

namespace {

// Adds the rows from `from` up to but not including `to`, then announces them with a single flush.
// The half-open range lets calls follow on: fill(list, 3, 6) adds rows 3, 4 and 5, and the next
// call starts at 6. Positions are i + 1, so they keep rising across calls.
void fill(ResultList &list, int from, int to)
{
    for (int i = from; i < to; ++i)
        list.append(i, 1, i + 1, QStringLiteral("kw line %1").arg(i), QStringLiteral("/f"), 2);
    list.flush();
}

// Collects the regions of the paint events a widget receives.
class PaintedRegions : public QObject
{
public:
    // For a list view this must be the viewport: rows are painted there, and the view itself does
    // not get those paint events.
    explicit PaintedRegions(QWidget *widget) { widget->installEventFilter(this); }
    QRegion region;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Regions add up over several paint events until a test resets `region`. Returning false
        // passes the event on, so the widget still paints as usual.
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class tst_ResultListView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rowsPlacedByIndex();
    void scrollToFarRows();
    void keyboardMovesTheCurrentRow();
    void clickSelectsTheRowUnderTheMouse();
    void appendingKeepsTheViewWhereItIs();
    void drawsVisibleRows();
    void newRowsInViewAreDrawnOnce();
    void oneRowHighList();
    void rowFitsWithTheHitInView_data();
    void rowFitsWithTheHitInView();

private:
    ResultList *m_list = nullptr;
    ResultListView *m_view = nullptr;
};

void tst_ResultListView::init()
{
    m_list = new ResultList;
    m_list->clear();
    m_view = new ResultListView;
    m_view->setModel(m_list->rowModel());
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->resize(400, 300);
    m_view->show();
    // The viewport has its final size, and paint events arrive, only once the window is exposed;
    // the tests rely on both.
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_ResultListView::cleanup()
{
    // The view's model comes from the list, so the view goes first and is never left with a model
    // that is being torn down.
    delete m_view;
    delete m_list;
}

void tst_ResultListView::rowsPlacedByIndex()
{
    fill(*m_list, 0, 1'000'000);
    const int h = m_view->rowHeight();
    QVERIFY(h > 0);
    const QAbstractItemModel *model = m_view->model();
    // The view is still scrolled to the top, so viewport and content coordinates agree. With rows
    // 20 pixels high, row 999'999 would start at 19'999'980, which an int holds easily.
    for (int row : {0, 1, 7, 999'999}) {
        const QRect rect = m_view->visualRect(model->index(row, 0));
        QCOMPARE(rect.top(), row * h);
        QCOMPARE(rect.height(), h);
        QCOMPARE(rect.width(), m_view->viewport()->width());
    }
    QCOMPARE(m_view->indexAt(QPoint(5, 0)).row(), 0);
    // The middle of row 3: with 20-pixel rows, y is 70, and 70 / 20 gives 3.
    QCOMPARE(m_view->indexAt(QPoint(5, 3 * h + h / 2)).row(), 3);
    // The height is that of row 0, but x lies left of the viewport, so no row may be found.
    QVERIFY(!m_view->indexAt(QPoint(-1, 5)).isValid());
    // The bar counts pixels, not rows. Its range ends where the bottom of the last row meets the
    // bottom of the viewport.
    QCOMPARE(m_view->verticalScrollBar()->maximum(), 1'000'000 * h - m_view->viewport()->height());
}

void tst_ResultListView::scrollToFarRows()
{
    fill(*m_list, 0, 1'000'000);
    const QModelIndex far = m_view->model()->index(777'777, 0);
    m_view->scrollTo(far);
    const QRect rect = m_view->visualRect(far);
    // The whole row has to be inside, not just an edge of it.
    QVERIFY(m_view->viewport()->rect().contains(rect));
    QCOMPARE(m_view->indexAt(rect.center()), far);
    m_view->scrollTo(m_view->model()->index(10, 0), QAbstractItemView::PositionAtTop);
    QCOMPARE(m_view->visualRect(m_view->model()->index(10, 0)).top(), 0);
}

void tst_ResultListView::keyboardMovesTheCurrentRow()
{
    fill(*m_list, 0, 50'000);
    m_view->setFocus();
    m_view->setCurrentIndex(m_view->model()->index(0, 0));
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->currentIndex().row(), 1);
    QTest::keyClick(m_view, Qt::Key_End);
    QCOMPARE(m_view->currentIndex().row(), 49'999);
    QVERIFY(m_view->viewport()->rect().contains(m_view->visualRect(m_view->currentIndex())));
    // At the last row Down stays put; it neither wraps to the top nor leaves the view without a
    // current row.
    QTest::keyClick(m_view, Qt::Key_Down);
    QCOMPARE(m_view->currentIndex().row(), 49'999);
    QTest::keyClick(m_view, Qt::Key_PageUp);
    // The rows that fit whole. A viewport 296 pixels high with 20-pixel rows holds 14, so Page Up
    // goes from 49'999 to 49'985.
    const int page = m_view->viewport()->height() / m_view->rowHeight();
    QCOMPARE(m_view->currentIndex().row(), 49'999 - page);
    QTest::keyClick(m_view, Qt::Key_Home);
    QCOMPARE(m_view->currentIndex().row(), 0);
    QCOMPARE(m_view->verticalScrollBar()->value(), 0);
    QTest::keyClick(m_view, Qt::Key_Up);
    QCOMPARE(m_view->currentIndex().row(), 0);
}

void tst_ResultListView::clickSelectsTheRowUnderTheMouse()
{
    fill(*m_list, 0, 100);
    // With the list scrolled, row 62 is the third row in view. A hit test that forgot the scroll
    // offset would select row 2 instead.
    m_view->scrollTo(m_view->model()->index(60, 0), QAbstractItemView::PositionAtTop);
    const QRect rect = m_view->visualRect(m_view->model()->index(62, 0));
    QTest::mouseClick(m_view->viewport(), Qt::LeftButton, {}, rect.center());
    const QModelIndexList selected = m_view->selectionModel()->selectedIndexes();
    QCOMPARE(selected.size(), 1);
    QCOMPARE(selected.first().row(), 62);
    // Below the last row: nothing there.
    m_view->scrollTo(m_view->model()->index(99, 0), QAbstractItemView::PositionAtBottom);
    // The last row now ends at the viewport's bottom edge, so a point 5 pixels further down is
    // past the content, not merely out of sight.
    QVERIFY(!m_view->indexAt(QPoint(5, m_view->viewport()->height() + 5)).isValid());
}

void tst_ResultListView::appendingKeepsTheViewWhereItIs()
{
    fill(*m_list, 0, 1000);
    m_view->scrollTo(m_view->model()->index(500, 0), QAbstractItemView::PositionAtTop);
    const int value = m_view->verticalScrollBar()->value();
    const int maximum = m_view->verticalScrollBar()->maximum();
    fill(*m_list, 1000, 200'000);
    QCOMPARE(m_view->verticalScrollBar()->value(), value);
    QVERIFY(m_view->verticalScrollBar()->maximum() > maximum);
    // Row 500 was put at the top, so y = 1 falls just inside it; the rows added below must not
    // shift it.
    QCOMPARE(m_view->indexAt(QPoint(5, 1)).row(), 500);

    // After a clearing the list starts at the top again.
    m_list->clear();
    // With no rows there is no range, and a scroll bar keeps its value within its range, so the
    // old offset is gone too.
    QCOMPARE(m_view->verticalScrollBar()->maximum(), 0);
    fill(*m_list, 0, 10);
    QCOMPARE(m_view->indexAt(QPoint(5, 1)).row(), 0);
}

void tst_ResultListView::drawsVisibleRows()
{
    // Row i gets i % 5000 characters. Row 250'000 is therefore empty and the rows below it have 1,
    // 2, 3 and so on, which leaves the right end of the rows in view free of text.
    for (int i = 0; i < 300'000; ++i)
        m_list->append(i, 1, i + 1, QString(5000, QLatin1Char('x')).left(i % 5000), QStringLiteral("/f"), 1);
    m_list->flush();
    m_view->scrollTo(m_view->model()->index(250'000, 0), QAbstractItemView::PositionAtTop);
    // The second row in view is made current, so that it has a visible neighbour on both sides to
    // compare with.
    m_view->setCurrentIndex(m_view->model()->index(250'001, 0));
    const QImage image = m_view->viewport()->grab().toImage();
    QVERIFY(!image.isNull());
    // The current row is drawn selected: its background differs from the rows around it,
    // which are drawn alike, at the right end where no text reaches.
    const QRect rect = m_view->visualRect(m_view->currentIndex());
    const int x = rect.right() - 3;
    const QColor selected(image.pixel(x, rect.center().y()));
    const QColor above(image.pixel(x, rect.center().y() - rect.height()));
    const QColor below(image.pixel(x, rect.center().y() + rect.height()));
    QCOMPARE(above, below);
    QVERIFY(selected != below);
    QCOMPARE(m_view->indexAt(QPoint(x, 1)).row(), 250'000);
}

void tst_ResultListView::newRowsInViewAreDrawnOnce()
{
    // The scroll bar showing up would draw the whole view again, rightly; keep it shown.
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    fill(*m_list, 0, 3);
    // Delivers the paint events for the first three rows now, before the recorder is installed;
    // otherwise they would count as repaints of old rows.
    QCoreApplication::processEvents();
    const int perPage = m_view->viewport()->height() / m_view->rowHeight();
    // Rows 3 to 5 must fit in view with room to spare, so that the later batch from row 6 on also
    // starts in view.
    QVERIFY(perPage > 6);

    // A batch that lands in view: its rows are drawn, the rows already drawn are not.
    PaintedRegions painted(m_view->viewport());
    fill(*m_list, 3, 6);
    QCoreApplication::processEvents();
    for (int row = 3; row < 6; ++row)
        QVERIFY2(painted.region.contains(m_view->visualRect(m_view->model()->index(row, 0))),
                 qPrintable(QString::number(row)));
    // Row 0 was painted earlier. If it shows up here, the insertion has updated the whole viewport
    // and not just the new rows.
    QVERIFY(!painted.region.intersects(m_view->visualRect(m_view->model()->index(0, 0))));

    // A batch that runs past the view draws the rows in view, down to the view's end.
    painted.region = QRegion();
    fill(*m_list, 6, perPage + 50);
    QCoreApplication::processEvents();
    // The bottom pixel usually falls in a row that is only partly visible, so just the part inside
    // the viewport can be expected to be painted.
    const QRect lastInView = m_view->visualRect(m_view->indexAt(QPoint(1, m_view->viewport()->height() - 1)));
    QVERIFY(painted.region.contains(m_view->visualRect(m_view->model()->index(6, 0))));
    QVERIFY(painted.region.contains(lastInView.intersected(m_view->viewport()->rect())));
    QVERIFY(!painted.region.intersects(m_view->visualRect(m_view->model()->index(5, 0))));

    // Rows below the view draw nothing.
    painted.region = QRegion();
    fill(*m_list, perPage + 50, perPage + 60);
    QCoreApplication::processEvents();
    QVERIFY(!painted.region.intersects(m_view->viewport()->rect().adjusted(0, 0, 0, -1)));
}

void tst_ResultListView::oneRowHighList()
{
    fill(*m_list, 0, 20);
    // Makes the viewport lower than one row, so no scroll position can show a row whole. Making
    // row 12 current must scroll by itself; the test makes no call to scrollTo().
    m_view->resize(300, m_view->rowHeight() - 2);
    QCoreApplication::processEvents();
    const QModelIndex row = m_view->model()->index(12, 0);
    m_view->setCurrentIndex(row);
    // The row's top is shown, also when the row is taller than the list.
    QCOMPARE(m_view->visualRect(row).top(), 0);
}

void tst_ResultListView::rowFitsWithTheHitInView_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("hit");      // index of the occurrence in the line
    QTest::addColumn<int>("widthPercent"); // of the width the whole row needs, tabs expanded
    QTest::addColumn<bool>("startCut");
    QTest::addColumn<bool>("endCut");

    const QString tabbed = QStringLiteral("\tif (x)\t{\treturn needle;\t}\t// a comment after it");
    const QString indented = QString(300, u' ') + QStringLiteral("indented needle here");
    // The widths are chosen so that each end is cut in some rows and kept in others. In the
    // indented line "needle" is at index 309 of 320 characters, so a narrow row around it loses
    // the indent but keeps the end.
    QTest::newRow("tabs, fits just") << tabbed << int(tabbed.indexOf(u"needle")) << 100 << false << false;
    QTest::newRow("tabs, end cut") << tabbed << int(tabbed.indexOf(u"needle")) << 80 << false << true;
    QTest::newRow("tabs, hit far right") << tabbed << int(tabbed.indexOf(u"after")) << 60 << true << false;
    QTest::newRow("long indent") << indented << int(indented.indexOf(u"needle")) << 30 << true << false;
    QTest::newRow("hit at the start") << indented << 0 << 30 << false << true;
}

void tst_ResultListView::rowFitsWithTheHitInView()
{
    QFETCH(QString, line);
    QFETCH(int, hit);
    QFETCH(int, widthPercent);
    QFETCH(bool, startCut);
    QFETCH(bool, endCut);

    const QString head = QStringLiteral("00001/00042 |");
    const QString text = head + line;
    QString expanded = head;
    // Tab stops count from the start of the line, so the length of the head is taken off first. If
    // TabWidth were 4, a tab after 10 characters would add 4 - 10 % 4 = 2 spaces, and one exactly
    // on a stop a full 4.
    for (const QChar c : line)
        expanded += c == u'\t' ? QString(ResultRowDelegate::TabWidth - (expanded.size() - head.size()) % ResultRowDelegate::TabWidth, u' ') : QString(c);
    const QFontMetrics metrics(m_view->font());
    const int full = metrics.horizontalAdvance(expanded);
    const int width = full * widthPercent / 100;

    // Both positions index the text with its tabs unexpanded: the line starts at 13, after the
    // head, and the occurrence at 13 + hit.
    const QString drawn = ResultRowDelegate::fitted(text, head.size(), head.size() + hit, metrics, width);
    QVERIFY2(!drawn.contains(u'\t'), qPrintable(drawn));
    QVERIFY2(metrics.horizontalAdvance(drawn) <= width, qPrintable(drawn));
    QVERIFY(drawn.startsWith(head));
    if (widthPercent == 100) {
        QCOMPARE(drawn, expanded); // measured as drawn: nothing is cut
        return;
    }
    // The room is used up to the edge, less than three characters short of it.
    QVERIFY2(metrics.horizontalAdvance(drawn) > width - 3 * metrics.horizontalAdvance(u'm'), qPrintable(drawn));
    // The occurrence is in view, whole.
    const QString word = line.mid(hit).section(u' ', 0, 0).section(u'\t', 0, 0);
    // The word runs from the occurrence to the next space or tab, so in the tabbed line it is
    // "needle;" with its semicolon.
    QVERIFY2(drawn.contains(word), qPrintable(drawn + QStringLiteral(" / ") + word));
    // The head always stays, so a cut at the start puts its ellipsis right after the head and not
    // at the front of the string.
    QCOMPARE(drawn.mid(head.size()).startsWith(QChar(0x2026)), startCut);
    QCOMPARE(drawn.endsWith(QChar(0x2026)), endCut);
}

QTEST_MAIN(tst_ResultListView)
#include "tst_resultlistview.moc"
