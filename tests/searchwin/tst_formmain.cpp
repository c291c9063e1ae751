/*
 * Drives the search window from outside, through its setters and through child widgets found by
 * object name, and checks what the window then shows. Tests that search put a SearchFixture in
 * place first: it supplies the folder tree and answers the message boxes, which would otherwise
 * wait for a person. Results are compared right after Run(true), so the tests rely on the search
 * being over when it returns. A test that needs a window builds its own, so histories, the cancel
 * flag and the caption length start fresh.
 */
#include "AddHistory.h"
#include "ClassKTR.h"
#include "FormMain.h"
#include "SearchFixture.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>

namespace {

// These texts are compared whole, so a change of one character in the window's wording fails the
// tests that use them.
const QString wrongPass = QStringLiteral("A Pass is wrong!");
const QString noPass = QStringLiteral("Specify a Pass!");
const QString noKeyWord = QStringLiteral("Specify a KeyWord!");
const QString stopped = QStringLiteral("Compulsory completion or An error by the value which made a mistake.");

// Lists the entries from the top of the drop-down down. Histories put the newest entry first, so
// the expected lists read from newest to oldest.
QStringList items(QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

} // namespace

// Qt Test runs each private slot as a test of its own; a slot whose name ends in _data supplies
// the rows for the slot named before the suffix, which then runs once per row.
class tst_FormMain : public QObject
{
    Q_OBJECT

private slots:
    void controlsAtCreation();
    void captionsDrawnClear();
    void propertiesForwardToControls();
    void inputChecks_data();
    void inputChecks();
    void missingRootGivesTheStopMessage();
    void histories();
    void addHistoryLooksAtTheFirstItemOnly();
    void compareMode_data();
    void compareMode();
    void runButtonCaptions();
    void captionBaseLenFixedAtFirstPassingStart();
    void focusOrder();
};

void tst_FormMain::controlsAtCreation()
{
    FormMain window;
    const QList<QPair<const char *, QString>> captions = {
        {"CommandPathView", QStringLiteral("開く")}, {"CommandWildCardOption", QStringLiteral("特字")},
        {"CheckCompare", QStringLiteral("別")},      {"CommandRun", QStringLiteral("検索")},
        {"CommandClear", QStringLiteral("クリア")},
    };
    for (const auto &[name, caption] : captions)
        QCOMPARE(control<QPushButton>(window, name)->text(), caption);
    QCOMPARE(control<QLabel>(window, "Label1")->text(), QStringLiteral("ルートパス"));
    QCOMPARE(control<QLabel>(window, "Label2")->text(), QStringLiteral("ワイルドカード"));
    QCOMPARE(control<QLabel>(window, "Label3")->text(), QStringLiteral("キーワード"));
    for (const char *name : {"ComboPathBox", "ComboWildCard", "ComboKeyWord"}) {
        QComboBox *combo = control<QComboBox>(window, name);
        QVERIFY(combo->isEditable());
        QCOMPARE(combo->count(), 0);
        QCOMPARE(combo->currentText(), QString());
    }
    QVERIFY(control<QPushButton>(window, "CheckCompare")->isCheckable());
    QVERIFY(!control<QPushButton>(window, "CheckCompare")->isChecked());
    // The toggle and the property are opposites: a released button means a text comparison, where
    // letter case does not count.
    QVERIFY(window.TextCompare());
    QCOMPARE(control<QListView>(window, "ListMain")->model()->rowCount(), 0);
    QCOMPARE(control<QListView>(window, "ListHitPathBox")->model()->rowCount(), 0);
    QVERIFY(window.HitPositions().isEmpty());
    // 0 stands for "not measured yet"; the first start that passes the input checks sets it.
    QCOMPARE(window.CaptionBaseLen(), 0);
    QVERIFY(window.findChild<ClassKTR *>(QStringLiteral("CKTR")));

    // The client area is 7935 by 5880 twips.
    const double dpiX = window.screen()->logicalDotsPerInchX();
    const double dpiY = window.screen()->logicalDotsPerInchY();
    // An inch has 1440 twips, so at 96 dots per inch the window is 7935 * 96 / 1440 = 529 pixels
    // wide and 5880 * 96 / 1440 = 392 high.
    QCOMPARE(window.width(), qRound(7935 * dpiX / 1440));
    QCOMPARE(window.height(), qRound(5880 * dpiY / 1440));
}

void tst_FormMain::captionsDrawnClear()
{
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The three labels in one size, none reaching under its combo box.
    const QFont font = control<QLabel>(window, "Label1")->font();
    for (const char *name : {"Label1", "Label2", "Label3"}) {
        const QLabel *label = control<QLabel>(window, name);
        QCOMPARE(label->font().pointSizeF(), font.pointSizeF());
        // The text's own width is measured, not the label's, since a label can be wide enough on
        // paper while its caption is cut or runs on under the combo box.
        QVERIFY2(label->x() + label->fontMetrics().horizontalAdvance(label->text())
                     <= control<QComboBox>(window, "ComboWildCard")->x(),
                 name);
    }
    // Clear's caption keeps clear of its button's edges.
    const QPushButton *clear = control<QPushButton>(window, "CommandClear");
    // The 8 spare pixels are shared by both sides, which leaves 4 at each edge for a centred
    // caption.
    QVERIFY(clear->fontMetrics().horizontalAdvance(clear->text()) + 8 <= clear->width());

    // The pressed toggle is drawn unlike the released one, not just a shade darker.
    QPushButton *toggle = control<QPushButton>(window, "CheckCompare");
    // Both pictures are read at this one point, near the left edge at half height, so that the
    // background is compared and not the caption in the middle.
    const QPoint inside(3, toggle->height() / 2);
    const QColor released = toggle->grab().toImage().pixelColor(inside);
    toggle->setChecked(true);
    const QColor pressed = toggle->grab().toImage().pixelColor(inside);
    // The sum over the three channels runs from 0 to 765. A grey going from 240 to 190 gives 3 *
    // 50 = 150, which still fails the check below.
    const int difference = std::abs(released.red() - pressed.red()) + std::abs(released.green() - pressed.green())
                           + std::abs(released.blue() - pressed.blue());
    QVERIFY2(difference > 150, qPrintable(QStringLiteral("%1 / %2").arg(released.name(), pressed.name())));
}

void tst_FormMain::propertiesForwardToControls()
{
    FormMain window;
    window.setPath(QStringLiteral("/r o/ü"));
    window.setWildCard(QStringLiteral("*.c"));
    window.setKeyWord(QStringLiteral("\"quoted\" kw"));
    QCOMPARE(control<QComboBox>(window, "ComboPathBox")->currentText(), QStringLiteral("/r o/ü"));
    QCOMPARE(control<QComboBox>(window, "ComboWildCard")->currentText(), QStringLiteral("*.c"));
    QCOMPARE(control<QComboBox>(window, "ComboKeyWord")->currentText(), QStringLiteral("\"quoted\" kw"));
    // The other direction: the property reads the box itself, so text typed by the user counts
    // without a setter being called.
    control<QComboBox>(window, "ComboKeyWord")->setEditText(QStringLiteral("typed"));
    QCOMPARE(window.KeyWord(), QStringLiteral("typed"));

    auto *toggle = control<QPushButton>(window, "CheckCompare");
    // False presses the button, because pressed means that letter case counts.
    window.setTextCompare(false);
    QVERIFY(toggle->isChecked());
    window.setTextCompare(true);
    QVERIFY(!toggle->isChecked());
    toggle->click();
    QVERIFY(!window.TextCompare());

    auto *engine = window.findChild<ClassKTR *>();
    // Set through the window and read from the engine, then the reverse: both must see one and the
    // same flag, or a stop asked for in the window would not reach the search.
    window.setCancel(true);
    QVERIFY(engine->Cancel());
    engine->setCancel(false);
    QVERIFY(!window.Cancel());
}

// The rows pin down the order of the checks: the path first, then an empty wildcard is replaced,
// then the keyword. wildCardAfter shows how far a start got before it was refused.
void tst_FormMain::inputChecks_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("wildCard");
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("wildCardAfter");

    QTest::newRow("empty path") << "" << "*.c" << "kw" << noPass << "*.c";
    // With all three boxes empty the path is reported and the wildcard stays empty, so the later
    // steps were not reached.
    QTest::newRow("empty path, nothing else") << "" << "" << "" << noPass << "";
    QTest::newRow("relative path") << "src/linux" << "*.c" << "kw" << wrongPass << "*.c";
    // Refused on either platform: Windows wants the backslash after the colon too, and elsewhere a
    // root starts with a slash.
    QTest::newRow("drive letter and colon") << "C:" << "" << "kw" << wrongPass << "";
#ifdef _WIN32
    // A root passes with X:\ or \\ at its start, in exactly that form.
    QTest::newRow("slash on Windows") << "/usr" << "*.c" << "kw" << wrongPass << "*.c";
    QTest::newRow("drive with a slash") << "C:/temp" << "*.c" << "kw" << wrongPass << "*.c";
    QTest::newRow("share with slashes") << "//server/share" << "*.c" << "kw" << wrongPass << "*.c";
    QTest::newRow("leading space") << " C:\\temp" << "*.c" << "kw" << wrongPass << "*.c";
    const QString absent = QStringLiteral("C:\\nowhere");
    QTest::newRow("no keyword, share root") << "\\\\server\\share" << "*.h" << "" << noKeyWord << "*.h";
#else
    QTest::newRow("drive path on POSIX") << "C:\\temp" << "*.c" << "kw" << wrongPass << "*.c";
    QTest::newRow("network path on POSIX") << "\\\\server\\share" << "*.c" << "kw" << wrongPass << "*.c";
    QTest::newRow("leading space") << " /tmp" << "*.c" << "kw" << wrongPass << "*.c";
    const QString absent = QStringLiteral("/nowhere");
#endif
    // The root passes (it need not exist for that): the keyword is checked next.
    QTest::newRow("no keyword: wildcard becomes *.*") << absent << "" << "" << noKeyWord << "*.*";
    QTest::newRow("no keyword, wildcard kept") << absent << "*.h" << "" << noKeyWord << "*.h";
}

void tst_FormMain::inputChecks()
{
    QFETCH(QString, path);
    QFETCH(QString, wildCard);
    QFETCH(QString, keyWord);
    QFETCH(QString, message);
    QFETCH(QString, wildCardAfter);

    SearchFixture fixture;
    FormMain window;
    window.setWindowTitle(QStringLiteral("KTR - 1"));
    window.setPath(path);
    window.setWildCard(wildCard);
    window.setKeyWord(keyWord);
    auto *engine = window.findChild<ClassKTR *>();
    // A marker that no row uses as its path. If a refused start handed its settings to the engine,
    // the marker would be overwritten.
    engine->setPath(QStringLiteral("/before"));
    bool walked = false;
    connect(engine, &ClassKTR::Processing, &window, [&] { walked = true; });

    // The real button is clicked, not Run() called, so the path from its caption to the checks is
    // covered as well.
    control<QPushButton>(window, "CommandRun")->click();

    // Exactly one box is expected. A mismatch leaves the test here, so first() below is not
    // reached with an empty list.
    QCOMPARE(fixture.texts(), QStringList{message});
    QVERIFY(fixture.messages.first().kind == Messages::Kind::Information);
    QCOMPARE(fixture.messages.first().title, Messages::applicationTitle());
    QCOMPARE(control<QPushButton>(window, "CommandRun")->text(), QStringLiteral("検索"));
    QCOMPARE(window.WildCard(), wildCardAfter);
    QCOMPARE(window.Path(), path);
    QCOMPARE(window.KeyWord(), keyWord);
    // Nothing else changed: no search, no histories, no clearing, no settings, no base length.
    QVERIFY(!walked);
    QCOMPARE(engine->Path(), QStringLiteral("/before"));
    QVERIFY(!window.Cancel());
    QCOMPARE(window.CaptionBaseLen(), 0);
    QVERIFY(window.HitPositions().isEmpty());
    for (const char *name : {"ComboPathBox", "ComboWildCard", "ComboKeyWord"})
        QCOMPARE(control<QComboBox>(window, name)->count(), 0);
    QCOMPARE(window.windowTitle(), QStringLiteral("KTR - 1"));
}

// An absolute path passes the input checks even if nothing is there, so it is the search that
// fails and gives the stop message.
void tst_FormMain::missingRootGivesTheStopMessage()
{
    SearchFixture fixture;
    FormMain window;
    window.setPath(fixture.path(QStringLiteral("does not exist")));
    window.setKeyWord(QStringLiteral("kw"));
    window.Run(true);
    QCOMPARE(fixture.texts(), QStringList{stopped});
    QCOMPARE(window.ListMainCount(), 0);
    // A search that started leaves a single 0 here even without a hit, while a refused start
    // leaves the list empty.
    QCOMPARE(window.HitPositions(), QList<int>{0});
}

void tst_FormMain::histories()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw\n");
    FormMain window;
    auto *paths = control<QComboBox>(window, "ComboPathBox");
    auto *wildCards = control<QComboBox>(window, "ComboWildCard");
    auto *keyWords = control<QComboBox>(window, "ComboKeyWord");
    window.setPath(fixture.root());
    window.setKeyWord(QStringLiteral("kw"));

    window.Run(true);
    // An identical second run must add nothing, as each text equals the first item of its history.
    window.Run(true);
    QCOMPARE(items(paths), QStringList{fixture.root()});
    // The wildcard was never set; the history takes the "*.*" that the window filled in.
    QCOMPARE(items(wildCards), QStringList{"*.*"});
    QCOMPARE(items(keyWords), QStringList{"kw"});

    // The comparison with the first item minds letter case, so "KW" is a new entry above "kw",
    // while the unchanged path and wildcard add none.
    window.setKeyWord(QStringLiteral("KW"));
    window.Run(true);
    QCOMPARE(items(paths), QStringList{fixture.root()});
    QCOMPARE(items(wildCards), QStringList{"*.*"});
    QCOMPARE(items(keyWords), (QStringList{"KW", "kw"}));
    // The boxes still read what was typed, not a list item.
    QCOMPARE(window.KeyWord(), QStringLiteral("KW"));

    window.setKeyWord(QStringLiteral("kw"));
    window.Run(true);
    // "kw" is in the list already, but second, and the first item is "KW". It is therefore added
    // again, and the older entry stays.
    QCOMPARE(items(keyWords), (QStringList{"kw", "KW", "kw"}));
    QVERIFY(fixture.messages.isEmpty());
}

// The same rule on a bare combo box, without a window or a search: a repeated "a" gives one entry,
// then "b" and "a" give a, b, a. The edit text must survive each insertion.
void tst_FormMain::addHistoryLooksAtTheFirstItemOnly()
{
    QComboBox combo;
    combo.setEditable(true);
    combo.setEditText(QStringLiteral("a"));
    Module1::AddHistory(combo);
    Module1::AddHistory(combo);
    QCOMPARE(items(&combo), QStringList{"a"});
    combo.setEditText(QStringLiteral("b"));
    Module1::AddHistory(combo);
    combo.setEditText(QStringLiteral("a"));
    Module1::AddHistory(combo);
    QCOMPARE(items(&combo), (QStringList{"a", "b", "a"}));
    QCOMPARE(combo.currentText(), QStringLiteral("a"));
    combo.setEditText(QStringLiteral("A"));
    Module1::AddHistory(combo);
    QCOMPARE(items(&combo).first(), QStringLiteral("A"));
    QCOMPARE(combo.currentText(), QStringLiteral("A"));

    // The drop-down opens at the newest entry.
    combo.show();
    combo.showPopup();
    QCOMPARE(combo.view()->currentIndex().row(), 0);
    combo.hidePopup();
}

// Pressed maps to 0 in the engine and released to 1. The rows count hits, not lines or files.
void tst_FormMain::compareMode_data()
{
    QTest::addColumn<bool>("pressed");
    QTest::addColumn<int>("compare");
    QTest::addColumn<int>("rows");
    // The file holds "kw" once and "KW" twice.
    QTest::newRow("released: letter case does not count") << false << 1 << 3;
    QTest::newRow("pressed: letter case counts") << true << 0 << 1;
}

void tst_FormMain::compareMode()
{
    QFETCH(bool, pressed);
    QFETCH(int, compare);
    QFETCH(int, rows);

    SearchFixture fixture;
    // Two lines with three hits: the first line alone gives two rows when letter case is ignored.
    // With case counted, just its "kw" is left.
    fixture.write(QStringLiteral("mixed.txt"), "KW and kw\r\nKW\r\n");
    FormMain window;
    window.setPath(fixture.root());
    window.setKeyWord(QStringLiteral("kw"));
    if (pressed)
        control<QPushButton>(window, "CheckCompare")->click();
    // Checked before the run, so a wrong toggle is told apart from a setting that did not reach
    // the engine.
    QCOMPARE(window.TextCompare(), !pressed);
    window.Run(true);
    QCOMPARE(window.findChild<ClassKTR *>()->Compare(), compare);
    QCOMPARE(window.ListMainCount(), rows);
}

// The button acts by the caption it reads at the moment of the click. No path is set here, so a
// click that went on to the input checks would show a message box, and the empty message list
// proves that it did not.
void tst_FormMain::runButtonCaptions()
{
    SearchFixture fixture;
    FormMain window;
    auto *run = control<QPushButton>(window, "CommandRun");
    window.RunCaptionSwitch(true);
    QCOMPARE(run->text(), QStringLiteral("中止"));
    window.RunCaptionSwitch(false);
    QCOMPARE(run->text(), QStringLiteral("検索"));

    // "中止" stops: the flag is set, nothing is checked or shown.
    window.RunCaptionSwitch(true);
    run->click();
    QCOMPARE(run->text(), QStringLiteral("検索"));
    QVERIFY(window.Cancel());
    QVERIFY(fixture.messages.isEmpty());

    // Any other caption does nothing.
    run->setText(QStringLiteral("other"));
    run->click();
    QCOMPARE(run->text(), QStringLiteral("other"));
    // Still set from the stop above: the click on an unknown caption has not cleared it.
    QVERIFY(window.Cancel());
    QVERIFY(fixture.messages.isEmpty());

    // Run(false) sets "検索" whatever the button read.
    window.Run(false);
    QCOMPARE(run->text(), QStringLiteral("検索"));
}

void tst_FormMain::captionBaseLenFixedAtFirstPassingStart()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw");
    FormMain window;
    window.setWindowTitle(QStringLiteral("KTR - 12"));
    window.setPath(fixture.root());
    window.Run(true); // no keyword: fails, leaves it 0
    QCOMPARE(window.CaptionBaseLen(), 0);
    window.setKeyWord(QStringLiteral("kw"));
    window.Run(true);
    // "KTR - 12" has 8 characters. The search writes its progress after them, so position 8 is a
    // space and position 9 holds one of the four progress signs.
    QCOMPARE(window.CaptionBaseLen(), 8);
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("KTR - 12 ")));
    QVERIFY(QStringLiteral("\uFF5C\uFF0F\u2015\uFF3C").contains(window.windowTitle().at(9)));
    window.Run(true);
    // The title now carries the progress of the first run. Measuring it again would give more than
    // 8, and each search would then add its text behind that of the last.
    QCOMPARE(window.CaptionBaseLen(), 8);
    QVERIFY(window.windowTitle().startsWith(QStringLiteral("KTR - 12 ")));
    QVERIFY(window.windowTitle().endsWith(QStringLiteral(" [1]")));
}

void tst_FormMain::focusOrder()
{
    FormMain window;
    const QStringList order = {"ComboPathBox",   "ComboWildCard",         "ComboKeyWord",   "CommandRun",
                               "CommandClear",   "CommandPathView",       "CommandWildCardOption",
                               "ListHitPathBox", "ListMain",              "CheckCompare"};
    QStringList seen;
    QWidget *start = control<QWidget>(window, "ComboPathBox");
    QWidget *w = start;
    // The focus chain is a ring, so the walk ends when it is back at the start; the test comes
    // last in the loop because the first widget has to be recorded too. Widgets not named in the
    // list are passed over, and a control missing from the chain makes seen too short.
    do {
        if (order.contains(w->objectName()) && !seen.contains(w->objectName()))
            seen << w->objectName();
        w = w->nextInFocusChain();
    } while (w != start);
    QCOMPARE(seen, order);
}

// This macro makes the application object that widgets need before the tests run.
QTEST_MAIN(tst_FormMain)
#include "tst_formmain.moc"
