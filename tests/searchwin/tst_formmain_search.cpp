/*
 * Runs whole searches through a FormMain over files that a fixture writes, then checks the rows,
 * hit positions, caption, button text and messages the window ends up with. Each test sets the
 * three inputs through prepare and calls Run(true), which returns when the walk has ended, so the
 * final state can be read right after it. To act in the middle of a walk, a test hooks the
 * engine's ListProcess or Processing signal and clicks a button, starts a nested search or closes
 * the window from inside the handler. The message slice is shared by the whole process, so init
 * sets it again before each test.
 */
#include "ClassKTR.h"
#include "FormMain.h"
#include "PendingMessages.h"
#include "SearchFixture.h"

#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWindow>

namespace {

// Tests compare the whole list of messages with this one text, so a stopped search has to tell of
// its stop exactly once and say nothing else.
const QString stopped = QStringLiteral("Compulsory completion or An error by the value which made a mistake.");
// The order matters: caption number i is expected to carry marks[i % 4], so the fifth caption (i =
// 4) is back at the first mark.
const QChar marks[] = {QChar(0xFF5C), QChar(0xFF0F), QChar(0x2015), QChar(0xFF3C)};

// The engine is looked up by type and object name together. findChild gives null when no child has
// both, and the callers use the result unchecked.
ClassKTR *engineOf(FormMain &window)
{
    return window.findChild<ClassKTR *>(QStringLiteral("CKTR"));
}

// Calls `action` once, on the n-th result (1-based) that the window's engine reports.
template<typename Action>
void onHit(FormMain &window, int n, Action action)
{
    // The counter is shared because Qt keeps its own copy of the lambda. Counting through a
    // pointer also lets the lambda stay non-mutable.
    auto seen = std::make_shared<int>(0);
    QObject::connect(engineOf(window), &ClassKTR::ListProcess, &window,
                     [seen, n, action](int, int, int, const QString &, const QString &path, bool &) {
                         // Signals with an empty path are not counted as results. The counter
                         // rises before the action runs, so when the action starts a nested search
                         // on the same engine, the inner results count on from n + 1 and the
                         // action does not run again.
                         if (!path.isEmpty() && ++*seen == n)
                             action();
                     });
}

// Without a wildcard argument the field is set to an empty text, not left as it was, so a window
// used twice does not carry an old wildcard along.
void prepare(FormMain &window, const QString &root, const QString &keyWord, const QString &wildCard = QString())
{
    window.setPath(root);
    window.setWildCard(wildCard);
    window.setKeyWord(keyWord);
}

} // namespace

class tst_FormMainSearch : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before every test function. stopDuringSearch changes the slice to 0 and
    // does not set it back; this line keeps that from reaching the tests after it.
    void init() { PendingMessages::setSliceMs(8); }
    void rowsAndHitPositions();
    void resultListsShowTheRows();
    void pathsAndTextsBeyondAscii();
    void clickKeepsThePathOnTheSameRow();
    void doubleClickOpensTheHit();
    void captionTurns();
    void drawnMarkTurnsAtEveryDrawing();
    void clearDuringSearch();
    void stopDuringSearch();
    void secondStartRightAfterStop();
    void twoWindowsSearchNested();
    void windowClosedDuringItsSearch();
    void moreRowsThanAListBoxHeld();
};

void tst_FormMainSearch::rowsAndHitPositions()
{
    SearchFixture fixture;
    const QString crlf = fixture.write(QStringLiteral("a/crlf.txt"), "x\r\nab kw cd\r\nzz kwkw\r\n");
    const QString lf = fixture.write(QStringLiteral("b/lf.c"), "kw at start\nsecond\n\tkw\n");
    fixture.write(QStringLiteral("b/skipped.h"), "kw kw kw\n");
    FormMain window;
    window.show();
    QVERIFY(window.HitPositions().isEmpty());
    // The wildcard holds two patterns with \oo between them. Both have to take effect: hits are
    // expected from the .txt and the .c file, while the three in skipped.h must not show up.
    prepare(window, fixture.root(), QStringLiteral("kw"), QStringLiteral("*.txt \\oo *.c"));
    window.Run(true);

    QVERIFY(fixture.messages.isEmpty());
    QCOMPARE(control<QPushButton>(window, "CommandRun")->text(), QStringLiteral("検索"));
    QCOMPARE(window.ListMainCount(), 5);
    QStringList rows, paths;
    for (int i = 0; i < 5; ++i) {
        rows << window.ListMainText(i);
        paths << window.ListHitPathText(i);
    }
    // A row is line/column, both 1-based and padded to five digits, then the line's text. A line
    // with two hits gives two rows: "zz kwkw" is listed for column 4 and again for column 6. A tab
    // counts as one column, so the last hit is at column 2.
    QCOMPARE(rows, (QStringList{"00002/00004 |ab kw cd", "00003/00004 |zz kwkw", "00003/00006 |zz kwkw",
                                "00001/00001 |kw at start", "00003/00002 |\tkw"}));
    QCOMPARE(paths, (QStringList{crlf, crlf, crlf, lf, lf}));
    // Positions are 1-based from the start of the file, and line ends count. In the first file
    // "x\r\n" takes 3 characters and "ab " 3 more, so the first hit is at 7. The list starts over
    // at 1 with the next file and closes with a 0 that belongs to no row.
    QCOMPARE(window.HitPositions(), (QList<int>{7, 17, 19, 1, 21, 0}));
}

void tst_FormMainSearch::resultListsShowTheRows()
{
    SearchFixture fixture;
    const QString path = fixture.write(QStringLiteral("one.txt"), "a kw\r\nkw\r\n");
    FormMain window;
    window.show();
    prepare(window, fixture.root(), QStringLiteral("kw"));
    window.Run(true);
    auto *list = control<QListView>(window, "ListMain");
    auto *pathList = control<QListView>(window, "ListHitPathBox");
    QCOMPARE(list->model()->rowCount(), 2);
    QCOMPARE(pathList->model()->rowCount(), 2);
    QCOMPARE(list->model()->index(1, 0).data().toString(), QStringLiteral("00002/00001 |kw"));
    QCOMPARE(pathList->model()->index(0, 0).data().toString(), path);

    control<QPushButton>(window, "CommandClear")->click();
    QCOMPARE(list->model()->rowCount(), 0);
    QCOMPARE(pathList->model()->rowCount(), 0);
    QCOMPARE(window.ListMainCount(), 0);
    // A cleared window keeps the closing 0, unlike a window that has never searched, whose list is
    // quite empty.
    QCOMPARE(window.HitPositions(), QList<int>{0});
}

void tst_FormMainSearch::pathsAndTextsBeyondAscii()
{
    SearchFixture fixture;
#ifdef _WIN32
    // A Windows name cannot hold '"'.
    const QString folder = QStringLiteral("\u00fc 'q' \U0001F600");
#else
    const QString folder = QStringLiteral("\u00fc \"q\"");
#endif
    const QString path = fixture.write(QStringLiteral("dir with space/") + folder + QStringLiteral("/\u65e5\u672c.txt"),
                                       QStringLiteral("\u691c\u7d22\u3059\u308b\r\n\u518d\u691c\u7d22 \U0001F600\r\n").toUtf8());
    FormMain window;
    prepare(window, fixture.path(QStringLiteral("dir with space")), QStringLiteral("\u691c\u7d22"));
    window.Run(true);
    QVERIFY(fixture.messages.isEmpty());
    QCOMPARE(window.ListMainCount(), 2);
    QCOMPARE(window.ListHitPathText(0), path);
    QCOMPARE(window.ListHitPathText(1), path);
    QCOMPARE(window.ListMainText(0), QStringLiteral("00001/00001 |\u691c\u7d22\u3059\u308b"));
    QCOMPARE(window.ListMainText(1), QStringLiteral("00002/00002 |\u518d\u691c\u7d22 \U0001F600"));
    // Positions count characters, not the bytes of the UTF-8 file. The first line has 4 characters
    // and its line end 2, so the second line starts at 7 and its hit is at 8; counted in bytes it
    // would be at 18.
    QCOMPARE(window.HitPositions(), (QList<int>{1, 8, 0}));
}

void tst_FormMainSearch::clickKeepsThePathOnTheSameRow()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("f1.txt"), "kw\n");
    fixture.write(QStringLiteral("f2.txt"), "kw\n");
    fixture.write(QStringLiteral("f3.txt"), "kw\n");
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    prepare(window, fixture.root(), QStringLiteral("kw"));
    window.Run(true);
    auto *list = control<QListView>(window, "ListMain");
    auto *pathList = control<QListView>(window, "ListHitPathBox");
    QCOMPARE(list->model()->rowCount(), 3);

    const QRect third = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    // The two lists are separate views, so the test checks that the path list follows the hit list
    // in each case: a mouse click, a key press and a cleared selection.
    QCOMPARE(pathList->currentIndex().row(), 2);
    QCOMPARE(pathList->currentIndex().data().toString(), window.ListHitPathText(2));
    QTest::keyClick(list, Qt::Key_Up);
    QCOMPARE(pathList->selectionModel()->selectedIndexes().value(0).row(), 1);
    list->clearSelection();
    QVERIFY(pathList->selectionModel()->selectedIndexes().isEmpty());
}

void tst_FormMainSearch::doubleClickOpensTheHit()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "one kw\r\ntwo kw\r\n");
    const QString b = fixture.write(QStringLiteral("b.txt"), "\r\n\r\n  kw\r\n");
    struct Opened
    {
        FormMain *window;
        QString path;
        int position;
        int length;
    };
    QList<Opened> opened;
    // The opener is set on the class, not on one window, and it refers to this test's local list.
    // That is why the last line of the test takes it out again.
    FormMain::setHitOpener([&](FormMain &window, const QString &path, int position, int length) {
        opened.append({&window, path, position, length});
    });
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    prepare(window, fixture.root(), QStringLiteral("kw"));
    window.Run(true);
    auto *list = control<QListView>(window, "ListMain");
    QCOMPARE(list->model()->rowCount(), 3);

    // No row selected: nothing opens.
    emit list->doubleClicked(list->model()->index(0, 0));
    QVERIFY(opened.isEmpty());

    // The row keeps its occurrence's length: a keyword typed after the search changes nothing.
    window.setKeyWord(QStringLiteral("kw and more"));
    const QRect third = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, third.center());
    QCOMPARE(opened.size(), 1);
    QCOMPARE(opened.first().window, &window);
    QCOMPARE(opened.first().path, b);
    // The two empty lines take 4 characters and the indent 2, so the keyword starts at 7. The
    // length is 2, that of the "kw" searched for, not of the longer text now in the box.
    QCOMPARE(opened.first().position, 7);
    QCOMPARE(opened.first().length, 2);
    FormMain::setHitOpener({});
}

void tst_FormMainSearch::captionTurns()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("d/a.txt"), "kw kw\n");
    fixture.write(QStringLiteral("d/b.txt"), "nothing\n");
    const QString base = QStringLiteral("KTR - 3");
    FormMain window;
    window.setWindowTitle(base);
    prepare(window, fixture.root(), QStringLiteral("kw"));
    QStringList captions;
    // WindowTitle() is read here, not Qt's windowTitle(): the first is the caption the window
    // holds at this tick, while the second may lag behind until the search returns.
    connect(engineOf(window), &ClassKTR::Processing, &window, [&] { captions << window.WindowTitle(); });
    window.Run(true);

    QVERIFY(captions.size() >= 5);
    QCOMPARE(captions.first(), base + QStringLiteral(" \uFF5C [0]"));
    for (int i = 0; i < captions.size(); ++i) {
        QVERIFY2(captions[i].startsWith(base + QLatin1Char(' ')), qPrintable(captions[i]));
        // The base has 7 characters, index 7 is a space and index 8 the mark. The " [" of the
        // count follows at 9 and 10.
        QCOMPARE(captions[i].at(base.size() + 1), marks[i % 4]);
        QCOMPARE(captions[i].mid(base.size() + 2, 2), QStringLiteral(" ["));
    }
    // The count is the row count when the tick arrives: it ends at 2 and never goes back.
    QVERIFY(captions.last().endsWith(QStringLiteral("[2]")));
    // Written to the window when the search returns.
    QCOMPARE(window.windowTitle(), captions.last());
    QCOMPARE(window.WindowTitle(), captions.last());

    // A second search goes on turning from the mark left in the caption.
    const QChar left = captions.last().at(base.size() + 1);
    // This is the place of the mark after the one left, wrapping round: if the first search ended
    // on marks[3], the second has to begin with marks[0].
    const int next = int((std::find(std::begin(marks), std::end(marks), left) - std::begin(marks) + 1) % 4);
    captions.clear();
    window.Run(true);
    QCOMPARE(captions.first(), base + QLatin1Char(' ') + marks[next] + QStringLiteral(" [0]"));
    // The caption already had a mark and a count when the second search began. The base length
    // must still be 7, or the old mark would become part of the base and the caption would grow
    // with each search.
    QCOMPARE(window.CaptionBaseLen(), base.size());

    // A search that finds nothing still turns and shows [0].
    window.setKeyWord(QStringLiteral("absent"));
    captions.clear();
    window.Run(true);
    QVERIFY(captions.size() >= 2);
    QVERIFY(window.windowTitle().endsWith(QStringLiteral(" [0]")));
}

void tst_FormMainSearch::drawnMarkTurnsAtEveryDrawing()
{
    SearchFixture fixture;
    // 40 files with 10 hits each give the 400 rows that the last caption has to show.
    fixture.writeMany(40, 10, "kw");
    const QString base = QStringLiteral("KTR [W 9]");
    FormMain window;
    window.setWindowTitle(base);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    prepare(window, fixture.root(), QStringLiteral("kw"));

    // Every 8th tick takes long enough for the caption to be due: two due times are then two
    // whole turns apart. Every title the window system is given is recorded.
    QString ticked;
    int ticks = 0;
    QStringList drawn;
    connect(window.windowHandle(), &QWindow::windowTitleChanged, &window, [&](const QString &title) {
        drawn << title;
        // What is drawn is the caption the window holds, as ticked.
        QCOMPARE(window.windowTitle(), title);
        QCOMPARE(window.WindowTitle(), title);
    });
    connect(engineOf(window), &ClassKTR::Processing, &window, [&] {
        ticked = window.WindowTitle();
        // There are four marks, so ticks 8, 16 and 24 share the same one. A mark turned by ticks
        // alone would look still at these moments; the check below, that the drawn marks run
        // through 0, 1, 2, 3, tells the two apart.
        if (++ticks % 8 == 0)
            QThread::msleep(12);
    });
    window.Run(true);

    QVERIFY2(drawn.size() >= 8, qPrintable(QString::number(drawn.size())));
    // The first drawing of a new window shows the first mark; each one during the search the
    // next. (The last one, when the search returns, shows the caption as it is then.)
    for (int i = 0; i < drawn.size() - 1; ++i)
        QCOMPARE(drawn[i].at(base.size() + 1), marks[i % 4]);
    QCOMPARE(window.windowTitle(), ticked);
    QCOMPARE(drawn.last(), ticked);
    QVERIFY(window.windowTitle().endsWith(QStringLiteral(" [400]")));
}

void tst_FormMainSearch::clearDuringSearch()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw 1\nkw 2\nkw 3\nkw 4\nkw 5\n");
    FormMain window;
    prepare(window, fixture.root(), QStringLiteral("kw"));
    QStringList captionAfterClear;
    onHit(window, 3, [&] {
        // The window has already added the third row when this handler runs, so the clear takes
        // that row away too. QCOMPARE returns from the lambda alone when it fails, but the failure
        // still counts for the test.
        QCOMPARE(window.ListMainCount(), 3);
        control<QPushButton>(window, "CommandClear")->click();
        QCOMPARE(window.ListMainCount(), 0);
        QCOMPARE(window.HitPositions(), QList<int>{0});
    });
    // The tick right after the third hit shows the cleared list.
    onHit(window, 3, [&] {
        // Connecting from inside the hit leaves out the ticks before it, and the single shot drops
        // the connection after one tick. Together they make captionAfterClear hold exactly one
        // caption.
        QObject::connect(engineOf(window), &ClassKTR::Processing, &window,
                         [&] { captionAfterClear << window.WindowTitle(); }, Qt::SingleShotConnection);
    });
    window.Run(true);

    QCOMPARE(window.ListMainCount(), 2);
    QCOMPARE(window.ListMainText(0), QStringLiteral("00004/00001 |kw 4"));
    QCOMPARE(window.ListMainText(1), QStringLiteral("00005/00001 |kw 5"));
    QCOMPARE(window.HitPositions(), (QList<int>{16, 21, 0}));
    QCOMPARE(control<QListView>(window, "ListMain")->model()->rowCount(), 2);
    QCOMPARE(captionAfterClear.size(), 1);
    QVERIFY2(captionAfterClear.first().endsWith(QStringLiteral(" [0]")), qPrintable(captionAfterClear.first()));
}

void tst_FormMainSearch::stopDuringSearch()
{
    SearchFixture fixture;
    fixture.writeMany(40, 25, "kw");
    FormMain window;
    prepare(window, fixture.root(), QStringLiteral("kw"));
    auto *run = control<QPushButton>(window, "CommandRun");
    QString captionAtStop;
    // The click comes from the event loop, as the user's would.
    PendingMessages::setSliceMs(0);
    onHit(window, 3, [&] {
        // A timer of 0 ms puts the click in the event queue, so it is handled when the walk next
        // lets events through and not inside the signal. The locals it refers to outlive it, as
        // Run returns before the test ends.
        QTimer::singleShot(0, &window, [&] {
            run->click();
            captionAtStop = run->text();
            QVERIFY(window.Cancel());
        });
    });
    QVERIFY(run->text() == QStringLiteral("検索"));
    window.Run(true);

    QCOMPARE(captionAtStop, QStringLiteral("検索"));
    // The hit being handled when the click came, and at most one more of that file.
    QVERIFY2(window.ListMainCount() >= 3 && window.ListMainCount() <= 5, qPrintable(QString::number(window.ListMainCount())));
    QCOMPARE(fixture.texts(), QStringList{stopped});
    QCOMPARE(run->text(), QStringLiteral("検索"));
    QVERIFY(window.Cancel());
    // The stop leaves the lists in step: one position for each row, plus the closing 0.
    QCOMPARE(window.HitPositions().size(), window.ListMainCount() + 1);
}

void tst_FormMainSearch::secondStartRightAfterStop()
{
    SearchFixture fixture;
    fixture.writeMany(20, 10, "kw");
    FormMain window;
    prepare(window, fixture.root(), QStringLiteral("kw"));
    auto *run = control<QPushButton>(window, "CommandRun");
    qsizetype rowsOfInnerSearch = -1;
    onHit(window, 2, [&] {
        run->click(); // stop
        QCOMPARE(run->text(), QStringLiteral("検索"));
        // The button already reads as ready after the first click although the outer walk is still
        // on the stack, so this second click starts a full search, which returns before the next
        // line is reached.
        run->click(); // and start again at once, inside the ending walk
        rowsOfInnerSearch = window.ListMainCount();
    });
    window.Run(true);

    QCOMPARE(rowsOfInnerSearch, 200);
    QCOMPARE(run->text(), QStringLiteral("検索"));
    // The inner search leaves 20 * 10 = 200 rows. The stopped outer walk may still add one hit it
    // was busy with, but no more.
    QVERIFY(window.ListMainCount() >= 200 && window.ListMainCount() <= 201);
    for (int i = 0; i < 200; ++i)
        QVERIFY(window.ListMainText(i).endsWith(QStringLiteral("kw")));
    // The inner search ran to its end; the stopped outer walk reports its stop.
    QCOMPARE(fixture.texts(), QStringList{stopped});
}

void tst_FormMainSearch::twoWindowsSearchNested()
{
    SearchFixture first;
    first.writeMany(10, 10, "alpha");
    SearchFixture second;
    second.writeMany(15, 4, "beta");
    FormMain a, b;
    a.setWindowTitle(QStringLiteral("KTR - 1"));
    b.setWindowTitle(QStringLiteral("KTR - 2"));
    prepare(a, first.root(), QStringLiteral("alpha"));
    prepare(b, second.root(), QStringLiteral("beta"));
    qsizetype bRowsWhenAResumed = -1;
    qsizetype aRowsWhenBStarted = -1;
    // The click returns only when the second window's search is over, so the whole of it runs
    // between the fifth and sixth hit of the first. The handler on hit 6 then has to see all 15 *
    // 4 = 60 rows.
    onHit(a, 5, [&] {
        aRowsWhenBStarted = a.ListMainCount();
        control<QPushButton>(b, "CommandRun")->click();
    });
    onHit(a, 6, [&] { bRowsWhenAResumed = b.ListMainCount(); });
    a.Run(true);

    QCOMPARE(aRowsWhenBStarted, 5);
    QCOMPARE(bRowsWhenAResumed, 60); // b's search ran to its end inside a's
    QCOMPARE(a.ListMainCount(), 100);
    QCOMPARE(b.ListMainCount(), 60);
    for (int i = 0; i < 100; ++i)
        QVERIFY(a.ListHitPathText(i).startsWith(first.root()));
    for (int i = 0; i < 60; ++i)
        QVERIFY(b.ListHitPathText(i).startsWith(second.root()));
    QVERIFY(a.windowTitle().startsWith(QStringLiteral("KTR - 1 ")) && a.windowTitle().endsWith(QStringLiteral("[100]")));
    QVERIFY(b.windowTitle().startsWith(QStringLiteral("KTR - 2 ")) && b.windowTitle().endsWith(QStringLiteral("[60]")));
    QCOMPARE(control<QPushButton>(a, "CommandRun")->text(), QStringLiteral("検索"));
    QCOMPARE(control<QPushButton>(b, "CommandRun")->text(), QStringLiteral("検索"));
    QVERIFY(first.messages.isEmpty());
}

void tst_FormMainSearch::windowClosedDuringItsSearch()
{
    SearchFixture fixture;
    fixture.writeMany(30, 20, "kw");
    auto *window = new FormMain;
    // The window deletes itself after it is closed, so it has to come from new and the test must
    // not delete it. The QPointer turns null when that happens.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    QPointer<FormMain> alive(window);
    prepare(*window, fixture.root(), QStringLiteral("kw"));

    FormMain other;
    other.show();
    prepare(other, fixture.root(), QStringLiteral("line 1 kw"));
    qsizetype rowsAtClose = -1;
    onHit(*window, 4, [&] {
        window->close();
        rowsAtClose = window->ListMainCount();
        // Deleting now would pull the search from under its own call: it waits.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(alive);
        // Another window can still search, nested, while the closed one's walk ends.
        control<QPushButton>(other, "CommandRun")->click();
    });
    window->Run(true);

    QVERIFY(alive);
    // No row may arrive after the close, so the count is still that of the fourth hit. The window
    // can be read here because its deletion waits until the event loop runs again.
    QCOMPARE(window->ListMainCount(), rowsAtClose);
    QCOMPARE(rowsAtClose, 4);
    QCOMPARE(other.ListMainCount(), 30);
    // The window is gone for the user: nothing tells of its stopped search.
    QVERIFY2(fixture.texts().isEmpty(), qPrintable(fixture.texts().join(u'|')));
    QVERIFY(window->Cancel());
    QCOMPARE(control<QPushButton>(*window, "CommandRun")->text(), QStringLiteral("検索"));

    QTRY_VERIFY(!alive);
}

void tst_FormMainSearch::moreRowsThanAListBoxHeld()
{
    SearchFixture fixture;
    QByteArray text;
    // Two hits on each of 20,000 lines make 40,000 rows, more than 32,767, so a row number kept in
    // a signed 16-bit value would not reach the end.
    for (int i = 0; i < 20'000; ++i)
        text += "kw kw\n";
    fixture.write(QStringLiteral("big.txt"), text);
    FormMain window;
    window.setWindowTitle(QStringLiteral("KTR - 1"));
    window.show();
    prepare(window, fixture.root(), QStringLiteral("kw"));
    window.Run(true);

    QCOMPARE(window.ListMainCount(), 40'000);
    QCOMPARE(control<QListView>(window, "ListMain")->model()->rowCount(), 40'000);
    QCOMPARE(control<QListView>(window, "ListHitPathBox")->model()->rowCount(), 40'000);
    QCOMPARE(window.HitPositions().size(), 40'001);
    // The last line starts after 19,999 lines of 6 characters, line end included, and its second
    // hit is the fourth character: 119,994 + 4 = 119,998.
    QCOMPARE(window.HitPositions().at(39'999), 6 * 19'999 + 4);
    QCOMPARE(window.ListMainText(39'999), QStringLiteral("20000/00004 |kw kw"));
    QVERIFY(window.windowTitle().endsWith(QStringLiteral(" [40000]")));
}

// The test class is declared in this source file and not in a header, so the code moc makes for it
// has to be included here or the program would not link.
QTEST_MAIN(tst_FormMainSearch)
#include "tst_formmain_search.moc"
