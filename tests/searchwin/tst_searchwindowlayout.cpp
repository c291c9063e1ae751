/*
 * Tests the search window from outside: where its controls land at several sizes, what the
 * wildcard menu appends, and what the path button passes to the shell. Controls are looked up by
 * object name, so renaming one breaks these tests. The expected layout is computed from the
 * window's width and the height of a combo box, in pixels that hold for a screen of 96 dots per
 * inch; on other screens the whole class is skipped. The shell is replaced by a handler that
 * records the call, so nothing is really opened.
 */
#include "FormMain.h"
#include "SearchFixture.h"
#include "ShellOpen.h"
#include "WildCardMenu.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>

namespace {

QRect place(FormMain &window, const char *name)
{
    return control<QWidget>(window, name)->geometry();
}

// Resizing is a request to the window system and may take effect later, so this waits until the
// window reports the new size before a test reads the layout.
void resizeShown(FormMain &window, int width, int height)
{
    window.resize(width, height);
    QTRY_COMPARE(window.size(), QSize(width, height));
}

} // namespace

class tst_SearchWindowLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void bandsAtTwoSizes_data();
    void bandsAtTwoSizes();
    void tinyWindowGetsNoNegativeSizes();
    void menuItemsAppend_data();
    void menuItemsAppend();
    void menuChoicesGoToTheEnd();
    void menuButtonPopsUpTheMenu();
    void openButtonCallsTheShell_data();
    void openButtonCallsTheShell();
};

void tst_SearchWindowLayout::initTestCase()
{
    // The numbers below are pixels at 96 dots per inch: 15 twips a pixel.
    const QScreen *screen = QGuiApplication::primaryScreen();
    // An inch has 1440 twips, and 1440 / 96 = 15. A skip here, in initTestCase(), skips the other
    // tests too.
    if (qRound(screen->logicalDotsPerInchX()) != 96 || qRound(screen->logicalDotsPerInchY()) != 96)
        QSKIP("the layout numbers assume a screen of 96 logical dots per inch");
}

void tst_SearchWindowLayout::bandsAtTwoSizes_data()
{
    QTest::addColumn<int>("width");  // pixels
    QTest::addColumn<int>("height"); // pixels
    // The window at creation: 7935 x 5880 twips.
    QTest::newRow("created size") << 529 << 392;
    QTest::newRow("larger") << 800 << 600;
    // 900 twips wide: the path and wildcard boxes |900 - 1800| = 900 wide, the keyword box 1200.
    QTest::newRow("900 twips wide") << 60 << 400;
}

void tst_SearchWindowLayout::bandsAtTwoSizes()
{
    QFETCH(int, width);
    QFETCH(int, height);

    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    resizeShown(window, width, height);

    // The row height depends on the style, so it is measured. Both combo boxes must want the same
    // height, as one h is used for all three rows.
    const int h = control<QComboBox>(window, "ComboPathBox")->sizeHint().height();
    QCOMPARE(control<QComboBox>(window, "ComboKeyWord")->sizeHint().height(), h);
    // The difference is taken without its sign, so a narrow window gets wider boxes again: at 60
    // pixels this is 60, and the box reaches to 140, past the window's edge.
    const int comboWidth = std::abs(width - 120); // |W - 1800| twips
    const int keyWordWidth = std::abs(width - 140); // |W - 2100| twips
    // The strip from `left` to the window's right edge. At 529 pixels the box ends at 80 + 409 =
    // 489 and leaves 40; at 60 it ends at 140 and the strip is 0 wide, not -80.
    const auto column = [&](int left, int top, int rowHeight) {
        return QRect(left, top, std::max(0, width - left), rowHeight);
    };

    // Rows at 0, h and 2h, each with its combo box from 1200 twips (80 px) on and its button
    // in the strip to the right edge.
    QCOMPARE(place(window, "ComboPathBox"), QRect(80, 0, comboWidth, h));
    QCOMPARE(place(window, "CommandPathView"), column(80 + comboWidth, 0, h));
    QCOMPARE(place(window, "ComboWildCard"), QRect(80, h, comboWidth, h));
    QCOMPARE(place(window, "CommandWildCardOption"), column(80 + comboWidth, h, h));
    QCOMPARE(place(window, "CheckCompare"), QRect(80, 2 * h, 20, h));
    QCOMPARE(place(window, "ComboKeyWord"), QRect(100, 2 * h, keyWordWidth, h));
    QCOMPARE(place(window, "CommandRun"), column(100 + keyWordWidth, 2 * h, h));
    // The path list, 240 twips (16 px) high, all but the 600-twip (40 px) column.
    QCOMPARE(place(window, "ListHitPathBox"), QRect(0, 3 * h, std::max(0, width - 40), 16));
    QCOMPARE(place(window, "CommandClear"), column(std::max(0, width - 40), 3 * h, 16));
    // The result list takes the rest.
    QCOMPARE(place(window, "ListMain"), QRect(0, 3 * h + 16, width, height - 3 * h - 16));
    // From 140 pixels on neither difference is negative, and 80 + (width - 120) and 100 + (width -
    // 140) both come to width - 40. Below that the buttons do not line up.
    if (width >= 140) {
        // One 40-pixel column on the right for all four buttons.
        for (const char *name : {"CommandPathView", "CommandWildCardOption", "CommandRun", "CommandClear"})
            QCOMPARE(place(window, name).left(), width - 40);
    }

    // The labels keep their design places (105 twips in; 45, 345 and 645 down).
    QCOMPARE(place(window, "Label1").topLeft(), QPoint(7, 3));
    // 345 / 15 = 23 and 645 / 15 = 43. Unlike the boxes beside them, the labels do not move with
    // the row height h.
    QCOMPARE(place(window, "Label2").topLeft(), QPoint(7, 23));
    QCOMPARE(place(window, "Label3").topLeft(), QPoint(7, 43));
}

void tst_SearchWindowLayout::tinyWindowGetsNoNegativeSizes()
{
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (const QSize size : {QSize(1, 1), QSize(30, 20), QSize(1, 600)}) {
        resizeShown(window, size.width(), size.height());
        // Only direct children, the ones the window places; the inner parts of a combo box are
        // laid out by the box itself.
        for (QWidget *child : window.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
            QVERIFY2(child->width() >= 0 && child->height() >= 0, qPrintable(child->objectName()));
        }
        // The result list below the bands: no room left in a window lower than the bands.
        const int bands = place(window, "ListHitPathBox").bottom() + 1;
        // QRect::bottom() is the last pixel row inside the rectangle, so the bands end one further
        // down. In a window 20 pixels high they take all the room and the list gets height 0.
        QCOMPARE(place(window, "ListMain").height(), std::max(0, size.height() - bands));
    }
    window.showMinimized();
    QCoreApplication::processEvents();
    window.showNormal();
    resizeShown(window, 529, 392);
    // The layout has to follow again after the window was minimized and restored.
    QCOMPARE(place(window, "ListMain").width(), 529);
}

void tst_SearchWindowLayout::menuItemsAppend_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("appended");
    // The doubled backslashes are C++ escapes; each caption holds a single one. The spaces around
    // the later captions are part of the text and get appended too.
    const char *captions[] = {"*", "?", "[\\n]", "[\\]", " \\oo ", " \\ox ", " \\on ",
                              " \\ao ", " \\an ", " \\eo ", " \\en ", " \\io ", " \\in "};
    for (int i = 0; i < 13; ++i)
        QTest::addRow("item %d", i) << i << QString::fromLatin1(captions[i]);
}

void tst_SearchWindowLayout::menuItemsAppend()
{
    QFETCH(int, index);
    QFETCH(QString, appended);

    FormMain window;
    auto *menu = control<QMenu>(window, "mnuWildCardOption");
    QCOMPARE(menu->title(), QStringLiteral("WildCardOption"));
    QCOMPARE(menu->actions().size(), 13);
    QAction *item = menu->actions().at(index);
    QCOMPARE(item->text(), appended);
    QCOMPARE(WildCardMenu::caption(index), appended);

    window.setWildCard(QStringLiteral("*.c"));
    item->trigger();
    QCOMPARE(window.WildCard(), QStringLiteral("*.c") + appended);
    // From index 4 on each caption is a space, a backslash, two letters and a space, five
    // characters in all.
    if (index >= 4) {
        QCOMPARE(appended.size(), 5);
        QCOMPARE(appended.at(1), QLatin1Char('\\'));
    }
}

void tst_SearchWindowLayout::menuChoicesGoToTheEnd()
{
    FormMain window;
    window.show();
    auto *wildCard = control<QComboBox>(window, "ComboWildCard");
    window.setWildCard(QStringLiteral("ab.c"));
    wildCard->lineEdit()->setCursorPosition(1);
    // The cursor and selection are set so that inserting at the cursor or replacing "ab" would
    // give a different text from adding at the end.
    wildCard->lineEdit()->setSelection(0, 2);
    const QList<QAction *> items = control<QMenu>(window, "mnuWildCardOption")->actions();
    items.at(1)->trigger(); // "?"
    items.at(0)->trigger(); // "*"
    QCOMPARE(window.WildCard(), QStringLiteral("ab.c?*"));
    items.at(4)->trigger();
    QCOMPARE(window.WildCard(), QStringLiteral("ab.c?* \\oo "));
}

void tst_SearchWindowLayout::menuButtonPopsUpTheMenu()
{
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *menu = control<QMenu>(window, "mnuWildCardOption");
    QVERIFY(!menu->isVisible());
    control<QPushButton>(window, "CommandWildCardOption")->click();
    // The click must return while the menu is still open; a menu that blocked until closed would
    // hang the test before this check.
    QTRY_VERIFY(menu->isVisible());
    QAction *item = menu->actions().at(2);
    // Clicks the item on the menu itself instead of triggering its action, so the way through the
    // mouse is covered as well.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    QTRY_VERIFY(!menu->isVisible());
    QCOMPARE(window.WildCard(), QStringLiteral("[\\n]"));
}

void tst_SearchWindowLayout::openButtonCallsTheShell_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path, not tested first") << QString();
    QTest::newRow("spaces, quotes, non-ASCII") << QStringLiteral("/tmp/a \"b\"/日本");
    QTest::newRow("relative") << QStringLiteral("not/absolute");
}

void tst_SearchWindowLayout::openButtonCallsTheShell()
{
    QFETCH(QString, path);
    QList<QPair<QString, QString>> calls;
    // The handler refers to the local `calls`, so it is taken out right after the click, before
    // any comparison that could return early and leave it pointing at a variable that is gone.
    Module1::setShellOpenHandler([&](const QString &file, const QString &parameters) {
        calls.append({file, parameters});
        return 2;
    });
    FormMain window;
    window.setPath(path);
    control<QPushButton>(window, "CommandPathView")->click();
    Module1::setShellOpenHandler({});
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first, path);
    // The path arrives whole as the first argument, spaces and quotes included; no part of it is
    // split off into the parameters.
    QCOMPARE(calls.first().second, QString());
}

QTEST_MAIN(tst_SearchWindowLayout)
#include "tst_searchwindowlayout.moc"
