/*
 * Drives the search window with synthetic mouse, key, menu and drop events, then checks what comes
 * out: clipboard text, exported files, recorded shell calls, messages and drawn pixels. A test
 * that searches writes files through a SearchFixture, runs the search in a FormMain, and acts on
 * the list by way of the helpers in the anonymous namespace. The desktop opener, the hit opener,
 * the save chooser and the KTR_EDITOR variable are process-wide, so init() and cleanup() reset
 * them around the tests. A row menu has to be up before menuItem() is called, and closed before
 * the next one is looked for.
 */
#include "ClassKTR.h"
#include "FormMain.h"
#include "PendingMessages.h"
#include "ResultList.h"
#include "ResultListView.h"
#include "ResultRowActions.h"
#include "ResultRowDelegate.h"
#include "RootFolderDrop.h"
#include "SearchFixture.h"
#include "ShellOpen.h"
#include "SkippedEntries.h"
#include "SkippedReport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <limits>

// Lets ResultFormat travel through QVariant, which is how addColumn and QFETCH carry the values of
// a data row.
Q_DECLARE_METATYPE(ResultFormat)

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// Sets the three inputs of a search without starting it. The wildcard is set too, so a test does
// not depend on what a new window has in that box.
void prepare(FormMain &window, const QString &root, const QString &keyWord)
{
    window.setPath(root);
    window.setWildCard(QString());
    window.setKeyWord(keyWord);
}

// Shows the window, then searches the root for the keyword in it.
[[nodiscard]] bool searchShown(FormMain &window, const QString &root, const QString &keyWord)
{
    // The window has to be on screen first: the mouse helpers aim at row rectangles, which need a
    // laid-out view. False means it was never exposed, and no search was run then.
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    prepare(window, root, keyWord);
    // Callers count the rows straight after this, so the search has to be over when Run returns.
    window.Run(true);
    return true;
}

QListView *mainList(FormMain &window)
{
    return control<QListView>(window, "ListMain");
}

// The point is in viewport coordinates, so events aimed at it go to list->viewport(), not to the
// list. The row must exist: an invalid index has an empty rectangle.
QPoint rowCenter(QListView *list, int row)
{
    return list->visualRect(list->model()->index(row, 0)).center();
}

// The row menu that is up now, and its item of that name (the test stops when there is none).
QAction *menuItem(const char *name)
{
    // The menu is found as the active popup and checked by object name, so another popup, such as
    // a combo box list, is not taken for it. The action returned belongs to the menu and must not
    // be used after closeMenu().
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu || menu->objectName() != QLatin1String("mnuResultRow"))
        qFatal("no row menu is up");
    auto *item = menu->findChild<QAction *>(QLatin1String(name));
    if (!item)
        qFatal("no menu item %s", name);
    return item;
}

// Does no harm when no popup is up, so cleanup() can call it after a test that failed halfway.
void closeMenu()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
    // Runs pending deleteLater() calls now. A test function does not return to the event loop
    // between its steps, so a closed menu waiting for deletion would otherwise linger into the
    // next step.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A right click on a row as the window system delivers it: the press, then the menu event.
void rightClick(QListView *list, int row)
{
    const QPoint at = rowCenter(list, row);
    // The press comes first because it is what selects the row in the view; the menu event then
    // finds the selection already settled.
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    // sendEvent returns with the menu still up, which the callers rely on: they look for its items
    // afterwards. A menu that ran its own loop here would block the test.
    QApplication::sendEvent(list->viewport(), &menuEvent);
    QTest::mouseRelease(list->viewport(), Qt::RightButton, {}, at);
}

// Takes the item of the row menu that a right click on the row brings up.
void fromRowMenu(QListView *list, int row, const char *item)
{
    rightClick(list, row);
    menuItem(item)->trigger();
    closeMenu();
}

// One request to the desktop's opener, recorded instead of carried out.
struct ShellCall
{
    QString file;
    QString parameters;
};

} // namespace

// QTest runs the private slots as tests, in the order declared, with init() before and cleanup()
// after each test and each of its data rows. A slot ending in _data fills the table for the test
// of the same name.
class tst_ResultActions : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void rightClickCopiesTheSelectedRows();
    void copyPathAndOpenTheFolder();
    void menuKeys_data();
    void menuKeys();
    void enterOpensTheRow();
    void enterInTheKeywordBoxSearches_data();
    void enterInTheKeywordBoxSearches();
    void openInEditor();
    void exportAllResults();
    void exportFileNames_data();
    void exportFileNames();
    void hitIsHighlighted_data();
    void hitIsHighlighted();
    void dropOnTheRootBox_data();
    void dropOnTheRootBox();
    void controlsHaveTooltips_data();
    void controlsHaveTooltips();
    void skippedIndicator();

private:
    // Filled by the handler that init() installs. One object serves all the tests, so init()
    // empties it; otherwise the counts would carry over.
    QList<ShellCall> m_shell;
};

void tst_ResultActions::init()
{
    PendingMessages::setSliceMs(8);
    m_shell.clear();
    // Keeps the tests from opening real programs. The handler captures this object, and cleanup()
    // takes it out again.
    Module1::setShellOpenHandler([this](const QString &file, const QString &parameters) {
        m_shell.append({file, parameters});
        // Stands for success: openInEditor() expects no message after this value, and one message
        // after a handler that returns 2.
        return 42;
    });
    // A KTR_EDITOR in the tester's own environment would start that editor instead of calling the
    // handler above.
    qunsetenv("KTR_EDITOR");
}

// Also runs after a failed check, which leaves the test function early, so what a test would have
// undone itself is undone here. Some of the handlers replaced here capture local variables of the
// test and must not outlive it.
void tst_ResultActions::cleanup()
{
    closeMenu();
    Module1::setShellOpenHandler({});
    FormMain::setHitOpener({});
    ResultRowActions::setSaveFileChooser({});
    qunsetenv("KTR_EDITOR");
}

void tst_ResultActions::rightClickCopiesTheSelectedRows()
{
    SearchFixture fixture;
    const QString a = fixture.write(QStringLiteral("a.txt"), "one kw\n\tkw two\n");
    const QString b = fixture.write(QStringLiteral("b.txt"), "x\nx\nx\nx\nx\nx\nx\nx\nx\nx\nx kw\n");
    FormMain window;
    QVERIFY(searchShown(window, fixture.root(), QStringLiteral("kw")));
    QListView *list = mainList(window);
    QCOMPARE(list->model()->rowCount(), 3);

    // Rows 0 and 2 selected (a click, then a Ctrl+click); the right click lands on row 2.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, rowCenter(list, 2));
    // Row 2 is part of the selection, so the right click must keep both rows. Had it selected row
    // 2 alone, the copy below would lack the a.txt line.
    rightClick(list, 2);
    QAction *copy = menuItem("actCopy");
    QVERIFY(copy->isEnabled());
    // Emptied so that the comparison cannot pass on text left by an earlier copy.
    QGuiApplication::clipboard()->clear();
    copy->trigger();
    // The form is path:line:column:text with columns counted from 1: "kw" follows four characters
    // in "one kw", so 5, and two in "x kw", so 3. Rows are joined by a newline with none after the
    // last, and the unselected row 1 is absent.
    const QString expected = a + QStringLiteral(":1:5:one kw\n") + b + QStringLiteral(":11:3:x kw");
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    closeMenu();

    // Ctrl+C copies the same; the row text the window holds is untouched.
    QGuiApplication::clipboard()->clear();
    list->setFocus();
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // The window's own row text keeps its number prefix and its tab; the copied form is built
    // separately from it.
    QCOMPARE(window.ListMainText(1), QStringLiteral("00002/00002 |\tkw two"));
    // A plain click still selects one row alone and keeps the path box on it.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, 1));
    QCOMPARE(list->selectionModel()->selectedIndexes().size(), 1);
    // The path box follows the list's current row, which is what lets its menu act on the same
    // hit.
    QCOMPARE(control<QListView>(window, "ListHitPathBox")->currentIndex().row(), 1);
}

void tst_ResultActions::copyPathAndOpenTheFolder()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw\n");
    const QString b = fixture.write(QStringLiteral("sub dir/b.txt"), "kw\n");
    FormMain window;
    QVERIFY(searchShown(window, fixture.root(), QStringLiteral("kw")));
    QListView *list = mainList(window);
    QCOMPARE(list->model()->rowCount(), 2);

    // Row 1 is the hit in the subfolder. The click also moves the path box to that row, and the
    // second half of the test depends on it.
    rightClick(list, 1);
    menuItem("actCopyPath")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), b);
    closeMenu();

    // From the path box too: it acts on its row.
    QListView *paths = control<QListView>(window, "ListHitPathBox");
    // The path box's current row is asked for, not assumed to be 0, since it follows the main
    // list.
    const QPoint at = paths->visualRect(paths->currentIndex()).center();
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, paths->viewport()->mapToGlobal(at));
    QApplication::sendEvent(paths->viewport(), &menuEvent);
    menuItem("actOpenFolder")->trigger();
    QCOMPARE(m_shell.size(), 1);
    // The folder that holds the file is passed on, not the file, and the space in its name arrives
    // unchanged.
    QCOMPARE(m_shell.first().file, fixture.path(QStringLiteral("sub dir")));
    closeMenu();

    // Over no row, the row's items are off; export stays.
    QContextMenuEvent below(QContextMenuEvent::Mouse, QPoint(5, list->viewport()->height() - 2),
                            list->viewport()->mapToGlobal(QPoint(5, list->viewport()->height() - 2)));
    // Two pixels above the viewport's bottom edge lies below the two short rows, so the position
    // belongs to no row.
    QApplication::sendEvent(list->viewport(), &below);
    QVERIFY(!menuItem("actCopyPath")->isEnabled());
    QVERIFY(!menuItem("actOpenInEditor")->isEnabled());
    QVERIFY(menuItem("actExport")->isEnabled());
    // Nothing was skipped in this search, so there is nothing to list; skippedIndicator() checks
    // the enabled case.
    QVERIFY(!menuItem("actSkipped")->isEnabled());
}

void tst_ResultActions::menuKeys_data()
{
    QTest::addColumn<bool>("shiftF10");
    QTest::newRow("menu key") << false;
    QTest::newRow("Shift+F10") << true;
}

void tst_ResultActions::menuKeys()
{
    QFETCH(bool, shiftF10);
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw\nkw\n");
    FormMain window;
    QVERIFY(searchShown(window, fixture.root(), QStringLiteral("kw")));
    QListView *list = mainList(window);
    // Makes row 1 current. A menu opened from the keyboard has no mouse position to choose a row
    // by, so it must go by the current row.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, 1));
    list->setFocus();
    QVERIFY(!QApplication::activePopupWidget());
    if (shiftF10) {
        QTest::keyClick(list, Qt::Key_F10, Qt::ShiftModifier);
    } else {
        // What the window system sends for the menu key: a keyboard menu event to the focus.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
        QApplication::sendEvent(list, &menuEvent);
    }
    QVERIFY(menuItem("actCopyPath")->isEnabled());
    menuItem("actCopy")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), fixture.path(QStringLiteral("a.txt")) + QStringLiteral(":2:1:kw"));
}

void tst_ResultActions::enterOpensTheRow()
{
    SearchFixture fixture;
    const QString path = fixture.write(QStringLiteral("a.txt"), "one kw\ntwo kw\n");
    struct Opened
    {
        QString path;
        int position;
        int length;
    };
    // Declared before the window and captured by reference, so it is still there for whatever the
    // window opens.
    QList<Opened> opened;
    FormMain::setHitOpener([&](FormMain &, const QString &file, int position, int length) {
        opened.append({file, position, length});
    });
    FormMain window;
    QVERIFY(searchShown(window, fixture.root(), QStringLiteral("kw")));
    QListView *list = mainList(window);
    list->setFocus();
    // No row yet: Enter opens nothing.
    QTest::keyClick(list, Qt::Key_Return);
    // The search itself leaves no row current, so Enter has nothing to act on.
    QVERIFY(opened.isEmpty());

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rowCenter(list, 1));
    // The main Enter key is Key_Return; the one on the number pad is Key_Enter and comes with the
    // keypad modifier. Both have to open the row.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter})
        QTest::keyClick(list, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
    QCOMPARE(opened.size(), 2);
    for (const Opened &one : opened) {
        QCOMPARE(one.path, path);
        // The position counts characters in the whole file from 1, not in the line: "one kw" and
        // its newline take 7, "two " takes 4, so "kw" starts at 12.
        QCOMPARE(one.position, 12);
        QCOMPARE(one.length, 2);
    }
    // The arrow keys then Enter open the row they moved to.
    QTest::keyClick(list, Qt::Key_Up);
    QTest::keyClick(list, Qt::Key_Return);
    QCOMPARE(opened.size(), 3);
    // Up moved from row 1 to row 0, where four characters come before "kw".
    QCOMPARE(opened.last().position, 5);
}

void tst_ResultActions::enterInTheKeywordBoxSearches_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("running"); // the button reads 中止
    QTest::newRow("searches") << QStringLiteral("kw") << 2 << QString() << false;
    QTest::newRow("checks the input as the button") << QString() << 0 << QStringLiteral("Specify a KeyWord!") << false;
    // The file has two hits, yet no rows are expected: while a search runs, Enter must neither
    // start another nor act as the stop button.
    QTest::newRow("no stop while a search runs") << QStringLiteral("kw") << 0 << QString() << true;
}

void tst_ResultActions::enterInTheKeywordBoxSearches()
{
    QFETCH(QString, keyWord);
    QFETCH(int, rows);
    QFETCH(QString, message);
    QFETCH(bool, running);
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw\nkw\n");
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    prepare(window, fixture.root(), keyWord);
    if (running)
        window.RunCaptionSwitch(true);
    // Taken after the caption is switched, so that the later comparison shows the effect of Enter
    // alone.
    const bool cancelBefore = window.Cancel();
    auto *box = control<QComboBox>(window, "ComboKeyWord");
    box->lineEdit()->setFocus();
    QTest::keyClick(box->lineEdit(), Qt::Key_Return);
    QCOMPARE(window.ListMainCount(), qsizetype(rows));
    // The messages are joined, so an unexpected second one fails the comparison as well.
    QCOMPARE(fixture.texts().join(u'/'), message);
    // A finished search has put the button's caption back; in the running row nothing has ended,
    // so it still reads as stop.
    QCOMPARE(control<QPushButton>(window, "CommandRun")->text(), running ? QStringLiteral("中止") : QStringLiteral("検索"));
    if (running)
        QCOMPARE(window.Cancel(), cancelBefore); // Enter stops nothing
    if (rows > 0)
        QCOMPARE(box->itemText(0), keyWord); // the history, as a click on the button gives it
}

void tst_ResultActions::openInEditor()
{
    SearchFixture fixture;
    // The space in the name checks that the path reaches the opener, and later the editor, as one
    // piece.
    const QString path = fixture.write(QStringLiteral("with space.txt"), "a\nb\n  kw\n");
    FormMain window;
    QVERIFY(searchShown(window, fixture.root(), QStringLiteral("kw")));
    QListView *list = mainList(window);

    // Without KTR_EDITOR the desktop's default application opens the file.
    fromRowMenu(list, 0, "actOpenInEditor");
    QCOMPARE(m_shell.size(), 1);
    QCOMPARE(m_shell.first().file, path);

    // Its refusal is told.
    Module1::setShellOpenHandler([](const QString &, const QString &) { return 2; });
    // From here the recording handler is replaced, so the messages are checked and not m_shell.
    fromRowMenu(list, 0, "actOpenInEditor");
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY2(fixture.messages.last().text.contains(path), qPrintable(fixture.messages.last().text));

#ifndef _WIN32
    // The editor of KTR_EDITOR gets the file, its line and column.
    const QString out = fixture.path(QStringLiteral("editor-out"));
    // With sh -c, the first argument after the script is $0, here the output file; the file, line
    // and column follow as $1 to $3. The script writes them joined by bars, so a path split at its
    // space would shift the fields and show up.
    qputenv("KTR_EDITOR", QStringLiteral("/bin/sh -c 'printf \"%s|%s|%s\" \"$1\" \"$2\" \"$3\" > \"$0\"' %1 {file} {line} {column}")
                              .arg(out)
                              .toLocal8Bit());
    fromRowMenu(list, 0, "actOpenInEditor");
    const auto written = [&out] {
        QFile file(out);
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    };
    QTRY_COMPARE(written(), path + QStringLiteral("|3|3"));
    // Still the one message from the refusal before: an editor that starts adds none.
    QCOMPARE(fixture.messages.size(), 1);
#endif

    // An editor that does not start is told, with the variable's name.
    qputenv("KTR_EDITOR", "ktr-no-such-editor-program {file}");
    fromRowMenu(list, 0, "actOpenInEditor");
    QCOMPARE(fixture.messages.size(), 2);
    QVERIFY2(fixture.messages.last().text.contains(QStringLiteral("KTR_EDITOR")), qPrintable(fixture.messages.last().text));
}

void tst_ResultActions::exportAllResults()
{
    SearchFixture fixture;
    // The first line holds a comma and quotes, the characters that CSV has to quote.
    const QString path = fixture.write(QStringLiteral("a.txt"), "kw, \"q\"\nkw\n");
    FormMain window;
    QVERIFY(searchShown(window, fixture.root(), QStringLiteral("kw")));
    QListView *list = mainList(window);

    const QString target = fixture.path(QStringLiteral("out"));
    // Stands in for the save dialog: it returns the chosen name and reports the chosen filter
    // through the pointer. The name has no extension, so the filter has to supply ".csv".
    ResultRowActions::setSaveFileChooser([&](QWidget *, QString *filter) {
        *filter = QStringLiteral("CSV (*.csv)");
        return target;
    });
    fromRowMenu(list, 0, "actExport");
    QFile csv(target + QStringLiteral(".csv"));
    QVERIFY(csv.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(csv.readAll());
    // The field is enclosed in quotes and its inner quotes are doubled: kw, "q" becomes "kw,
    // ""q""".
    QVERIFY2(written.contains(QStringLiteral("\"kw, \"\"q\"\"\"")), qPrintable(written));
    QVERIFY2(written.contains(path), qPrintable(written));
    QVERIFY(fixture.messages.isEmpty());

    // A name of its own keeps it, in the format chosen.
    const QString data = fixture.path(QStringLiteral("results.data"));
    ResultRowActions::setSaveFileChooser([&](QWidget *, QString *filter) {
        *filter = QStringLiteral("JSON Lines (*.jsonl)");
        return data;
    });
    fromRowMenu(list, 0, "actExport");
    QFile jsonLines(data);
    QVERIFY(jsonLines.open(QIODevice::ReadOnly));
    // Here the name already has an extension that belongs to no format, so it stays and the filter
    // alone makes the content JSON.
    QVERIFY(jsonLines.readLine().startsWith('{'));

    // A folder that is not there: the reason is told, and nothing is written.
    const QString nowhere = fixture.path(QStringLiteral("no such folder/out.txt"));
    ResultRowActions::setSaveFileChooser([&](QWidget *, QString *) { return nowhere; });
    fromRowMenu(list, 0, "actExport");
    QCOMPARE(fixture.messages.size(), 1);
    QVERIFY2(fixture.messages.first().text.startsWith(QStringLiteral("The results could not be exported to")),
             qPrintable(fixture.messages.first().text));
    QVERIFY(!QFile::exists(nowhere));

    // Cancelled: nothing happens.
    ResultRowActions::setSaveFileChooser([](QWidget *, QString *) { return QString(); });
    fromRowMenu(list, 0, "actExport");
    // Still the one message from the failed export: cancelling is not an error and is not
    // reported.
    QCOMPARE(fixture.messages.size(), 1);
}

void tst_ResultActions::exportFileNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("result");
    QTest::addColumn<ResultFormat>("format");
    QTest::newRow("no extension, CSV") << "/t/out" << "CSV (*.csv)" << "/t/out.csv" << ResultFormat::Csv;
    QTest::newRow("no extension, JSON Lines") << "/t/out" << "JSON Lines (*.jsonl)" << "/t/out.jsonl"
                                              << ResultFormat::JsonLines;
    QTest::newRow("no extension, text") << "/t/out" << "Text (*.txt)" << "/t/out.txt" << ResultFormat::Text;
    // The extension is matched without regard to case and wins over the filter; the name keeps the
    // capitals as typed.
    QTest::newRow("a format's extension decides") << "/t/out.JSONL" << "Text (*.txt)" << "/t/out.JSONL"
                                                  << ResultFormat::JsonLines;
    QTest::newRow("another extension: the filter decides") << "/t/out.log" << "CSV (*.csv)" << "/t/out.log"
                                                           << ResultFormat::Csv;
    // The last dot of the path is in the folder's name, so a search for a dot in the whole path
    // would wrongly find an extension.
    QTest::newRow("a dot in a folder only") << "/t/v1.2/out" << "CSV (*.csv)" << "/t/v1.2/out.csv" << ResultFormat::Csv;
    QTest::newRow("no filter") << "/t/out" << "" << "/t/out" << ResultFormat::Text;
}

void tst_ResultActions::exportFileNames()
{
    QFETCH(QString, name);
    QFETCH(QString, filter);
    QFETCH(QString, result);
    QFETCH(ResultFormat, format);
    // The two functions work in this order: the name is completed first, and the format is then
    // read from the completed name, with the filter deciding when its extension is not a known
    // one.
    QCOMPARE(ResultRowActions::withExtension(name, filter), result);
    QCOMPARE(ResultRowActions::exportFormat(result, filter), format);
}

void tst_ResultActions::hitIsHighlighted_data()
{
    QTest::addColumn<bool>("selected");
    QTest::newRow("not selected") << false;
    QTest::newRow("selected") << true;
}

void tst_ResultActions::hitIsHighlighted()
{
    QFETCH(bool, selected);
    // Rows: the hit at the line's start, after eleven characters, after a tab, far into a long
    // line, and one whose length is not known.
    ResultList results;
    results.clear();
    results.append(0, 1, 1, QStringLiteral("needle here"), QStringLiteral("/f"), 6);
    // The second argument is the hit's column from 1 and the last its length: ten x's and a space
    // come before the word, so 12. In the long row 2500 y's come before it, so 2501.
    results.append(1, 12, 20, QStringLiteral("xxxxxxxxxx needle"), QStringLiteral("/f"), 6);
    results.append(2, 2, 40, QStringLiteral("\tneedle"), QStringLiteral("/f"), 6);
    results.append(3, 2501, 100, QString(2500, u'y') + QStringLiteral("needle") + QString(500, u'z'),
                   QStringLiteral("/f"), 6);
    results.append(4, 1, 200, QStringLiteral("needle"), QStringLiteral("/f"), 0);
    results.flush();
    ResultListView view;
    view.setModel(results.rowModel());
    view.setItemDelegate(new ResultRowDelegate(&view));
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.resize(420, 200);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    if (selected)
        view.selectAll();
    view.clearFocus();
    const QImage image = view.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Selected and unselected rows have their own marker colour. The pixels are searched for the
    // one that applies, and the other must not appear in the rows at all.
    const QRgb marker = ResultRowDelegate::hitBackground(selected).rgb();
    const QRgb otherMarker = ResultRowDelegate::hitBackground(!selected).rgb();
    const QFontMetrics metrics(view.font());
    const int word = metrics.horizontalAdvance(QStringLiteral("needle"));

    // The marker's columns in each row, and whether dark text is drawn on it.
    struct Span
    {
        // -1 means no marker pixel was found, which is the expected result for the row of unknown
        // length.
        int left = -1, right = -1;
        bool darkText = false;
    };
    QList<Span> spans;
    for (int row = 0; row < 5; ++row) {
        const QRect rect = view.visualRect(results.rowModel()->index(row, 0));
        Span span;
        for (int y = rect.top(); y <= rect.bottom(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                QVERIFY(pixel != otherMarker);
                if (pixel == marker) {
                    // Widens the span to the leftmost and rightmost marker pixel of the row;
                    // letters drawn over the marker leave gaps that do not matter this way.
                    span.left = span.left < 0 ? x : std::min(span.left, x);
                    span.right = std::max(span.right, x);
                }
            }
        }
        for (int y = rect.top(); span.left >= 0 && y <= rect.bottom(); ++y) {
            // Looks inside the span, where a dark pixel can only be text on the marker. A marker
            // painted over the text would leave none.
            for (int x = span.left; x <= span.right; ++x)
                span.darkText = span.darkText || qGray(image.pixel(x, y)) < 96;
        }
        spans.append(span);
    }
    for (int row = 0; row < 4; ++row) {
        const Span &span = spans[row];
        QVERIFY2(span.left >= 0, qPrintable(QString::number(row)));
        // Both ends belong to the span, so its width is right + 1 - left: columns 10 to 51 are 42
        // wide. Two pixels are allowed for rounding of text widths.
        QVERIFY2(std::abs(span.right + 1 - span.left - word) <= 2,
                 qPrintable(QStringLiteral("row %1: %2 wide, the word %3").arg(row).arg(span.right + 1 - span.left).arg(word)));
        QVERIFY2(span.darkText, qPrintable(QString::number(row)));
        QVERIFY(span.right < view.viewport()->width());
    }
    // The marker stands where the word is drawn: as far right of the first row's as the text
    // before it is wide.
    QVERIFY(std::abs(spans[1].left - spans[0].left - metrics.horizontalAdvance(QStringLiteral("xxxxxxxxxx "))) <= 2);
    // A tab is drawn as wide as eight spaces, and the marker has to start after all of it.
    QVERIFY(std::abs(spans[2].left - spans[0].left - metrics.horizontalAdvance(QString(8, u' '))) <= 2);
    // A hit length of 0 gets no marker, although the row's text contains the word.
    QCOMPARE(spans[4].left, -1);
    // What the marker covers reads "needle" in every row, as in the first: the same pixels,
    // give or take a pixel where the text falls at another fraction of one (that differs by up
    // to about 25 a pixel; a marker over other letters, the y's beside it, by 60 or more).
    const auto markedText = [&](int row, int dx) {
        const QRect rect = view.visualRect(results.rowModel()->index(row, 0));
        return image.copy(spans[row].left + dx, rect.top(), word, rect.height());
    };
    // The mean difference in grey level per pixel, which does not depend on the size of the area.
    // Both images must be equally large; markedText() cuts them all to one width and the row
    // height.
    const auto difference = [](const QImage &a, const QImage &b) {
        qint64 sum = 0;
        for (int y = 0; y < a.height(); ++y) {
            for (int x = 0; x < a.width(); ++x)
                sum += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
        }
        return sum / (qint64(a.width()) * a.height());
    };
    const QImage first = markedText(0, 0);
    // This is the check that covers the long row, whose marker position is not compared above: the
    // word must be drawn under the marker, wherever the view has shifted the text. The best of
    // three offsets counts, which absorbs a one-pixel difference.
    for (int row = 1; row < 4; ++row) {
        qint64 least = std::numeric_limits<qint64>::max();
        for (int dx = -1; dx <= 1; ++dx)
            least = std::min(least, difference(first, markedText(row, dx)));
        QVERIFY2(least < 40, qPrintable(QStringLiteral("row %1 differs by %2 a pixel").arg(row).arg(least)));
    }
}

void tst_ResultActions::dropOnTheRootBox_data()
{
    QTest::addColumn<QString>("dropped"); // relative to the fixture; "http:" a web address
    QTest::addColumn<QString>("root");    // relative to the fixture; "-" for unchanged
    QTest::newRow("folder") << "sub" << "sub";
    QTest::newRow("file: its folder") << "sub/f.txt" << "sub";
    QTest::newRow("missing entry") << "gone" << "-";
    QTest::newRow("web address") << "http:" << "-";
}

void tst_ResultActions::dropOnTheRootBox()
{
    QFETCH(QString, dropped);
    QFETCH(QString, root);
    SearchFixture fixture;
    fixture.write(QStringLiteral("sub/f.txt"), "x\n");
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A root unlike any in the table, so a drop that changes nothing can be told from one that
    // does.
    window.setPath(QStringLiteral("before"));
    auto *box = control<QComboBox>(window, "ComboPathBox");

    QMimeData data;
    data.setUrls({dropped == QLatin1String("http:") ? QUrl(QStringLiteral("http://example.org/x"))
                                                    : QUrl::fromLocalFile(fixture.path(dropped))});
    // The drop goes to the line edit inside the combo box, since that is the widget under the
    // mouse there and it handles drops of its own.
    QWidget *target = box->lineEdit();
    const QPoint at = target->rect().center();
    // A drop is preceded by an enter event, as in a real drag. Both events point to the same data,
    // which must live until the second is handled.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    if (root == QLatin1String("-")) {
        QCOMPARE(RootFolderDrop::rootOf(data), QString());
        // Compares the start alone, so text added behind it by the line edit's own handling of a
        // drop is tolerated; what matters is that the root was not replaced.
        QVERIFY(window.Path().startsWith(QStringLiteral("before")));
        return;
    }
    QVERIFY(enter.isAccepted());
    QVERIFY(drop.isAccepted());
    QCOMPARE(window.Path(), fixture.path(root));
}

void tst_ResultActions::controlsHaveTooltips_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption"); // the caption stays
    QTest::addColumn<QString>("says");
    QTest::newRow("root") << "ComboPathBox" << "" << "Root folder";
    QTest::newRow("root label") << "Label1" << "ルートパス" << "Root folder";
    QTest::newRow("wildcard") << "ComboWildCard" << "" << "\\an and not";
    QTest::newRow("wildcard label") << "Label2" << "ワイルドカード" << "wildcard";
    QTest::newRow("keyword") << "ComboKeyWord" << "" << "Keyword";
    QTest::newRow("keyword label") << "Label3" << "キーワード" << "Keyword";
    QTest::newRow("case") << "CheckCompare" << "別" << "letter case counts";
    QTest::newRow("open") << "CommandPathView" << "開く" << "Open the root folder";
    QTest::newRow("special characters") << "CommandWildCardOption" << "特字" << "wildcard character or operator";
    QTest::newRow("search") << "CommandRun" << "検索" << "stop";
    QTest::newRow("clear") << "CommandClear" << "クリア" << "Clear the results";
}

void tst_ResultActions::controlsHaveTooltips()
{
    // The caption is compared for buttons, including the check box, and for labels. Combo boxes
    // have none, so their rows leave that column empty.
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, says);
    FormMain window;
    QWidget *widget = control<QWidget>(window, qPrintable(name));
    QVERIFY2(widget->toolTip().contains(says), qPrintable(widget->toolTip()));
    if (auto *button = qobject_cast<QAbstractButton *>(widget))
        QCOMPARE(button->text(), caption);
    else if (auto *label = qobject_cast<QLabel *>(widget))
        QCOMPARE(label->text(), caption);
}

void tst_ResultActions::skippedIndicator()
{
#ifdef _WIN32
    QSKIP("links and FIFOs are made with POSIX calls here");
#else
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "kw\n");
    FormMain window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    prepare(window, fixture.root(), QStringLiteral("kw"));
    auto *indicator = control<QToolButton>(window, "SkippedIndicator");

    // Nothing skipped: nothing shows.
    window.Run(true);
    QCOMPARE(window.ListMainCount(), 1);
    QVERIFY(!indicator->isVisible());

    const QString gone = fixture.path(QStringLiteral("gone.txt"));
    // A link to a name that does not exist: it is listed in the folder but cannot be opened.
    QCOMPARE(::symlink("nowhere", gone.toLocal8Bit().constData()), 0);
    const QString fifo = fixture.path(QStringLiteral("pipe.txt"));
    // Opening a FIFO for reading waits until someone writes to it, and nobody does here. The
    // search would hang on it if it were not skipped.
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    window.Run(true);
    // The skipped entries add no rows; they are counted in the indicator alone.
    QCOMPARE(window.ListMainCount(), 1);
    QVERIFY(indicator->isVisible());
    QCOMPARE(indicator->text(), QStringLiteral("2 not searched"));
    QVERIFY(window.WindowTitle().indexOf(QStringLiteral("not searched")) < 0); // the caption is its own
    // In the result list's corner, inside its rows' area.
    QListView *list = mainList(window);
    QVERIFY(list->viewport()->geometry().contains(indicator->geometry()));
    // And it stays there as the window grows or shrinks.
    for (const QSize size : {window.size() + QSize(160, 90), window.size() - QSize(120, 60)}) {
        // Both sizes were worked out from the size before the loop, so the window first grows by
        // 160 by 90 and then ends 120 by 60 smaller than it began.
        window.resize(size);
        // Lets the layout and the indicator's move take place before the geometry is read.
        QCoreApplication::processEvents();
        const QRect area = list->viewport()->geometry();
        QVERIFY(area.contains(indicator->geometry()));
        QVERIFY(area.right() - indicator->geometry().right() < 8);
        QVERIFY(area.bottom() - indicator->geometry().bottom() < 8);
    }
    const QString listed = SkippedReport::listText(window.findChild<ClassKTR *>()->skipped());
    // The list has the reason, a tab and the full path for an entry. Checking both pairs shows
    // that the reasons are not swapped between the two.
    QVERIFY2(listed.contains(skipReasonText(SkipReason::BrokenLink) + u'\t' + gone), qPrintable(listed));
    QVERIFY2(listed.contains(skipReasonText(SkipReason::SpecialFile) + u'\t' + fifo), qPrintable(listed));
    rightClick(list, 0);
    QVERIFY(menuItem("actSkipped")->isEnabled());
    closeMenu();

    // Cleared, it goes; a search that skips nothing shows nothing.
    control<QPushButton>(window, "CommandClear")->click();
    QVERIFY(!indicator->isVisible());
    window.Run(true);
    // Clearing hides the indicator but does not switch it off: the same two entries bring it back
    // with the next search.
    QVERIFY(indicator->isVisible());
    // Removes the link itself; its target never existed.
    QFile::remove(gone);
    QFile::remove(fifo);
    window.Run(true);
    QVERIFY(!indicator->isVisible());
#endif
}

// Makes the QApplication that the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(tst_ResultActions)
#include "tst_resultactions.moc"
