/*
 * Checks the three ways a keyword can be read, plain, as a whole word or as a regular expression,
 * from the toggles in the keyword box to the rows a search gives. Tests set the mode by mouse, by
 * shortcut, from the history or through setKeywordMode, then compare what the window shows with
 * what the engine was given by Run(true). The rest covers what regular expressions add: a pattern
 * that is not valid is refused before anything changes, and lines that cost too much work are
 * given up and told of afterwards. Many tests need an active window, since focus and shortcuts
 * depend on it.
 */
#include "AddHistory.h"
#include "ClassKTR.h"
#include "FormMain.h"
#include "KeywordMode.h"
#include "SearchFixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// QTest keeps the values of a data table by their meta type, so the enum is declared as one before
// the first addColumn or QFETCH uses it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(KeywordMode)

namespace {

QAction *wholeWord(FormMain &window)
{
    return control<QAction>(window, "ActionWholeWord");
}

QAction *regularExpression(FormMain &window)
{
    return control<QAction>(window, "ActionRegularExpression");
}

// The button the keyword box's editor draws for a toggle.
QToolButton *buttonOf(FormMain &window, QAction *toggle)
{
    // A line edit makes a tool button of its own for an action added to it, with that action as
    // the button's default. The action does not lead to the button, so the editor's buttons are
    // searched for the one that carries it.
    QLineEdit *editor = control<QComboBox>(window, "ComboKeyWord")->lineEdit();
    for (QToolButton *button : editor->findChildren<QToolButton *>()) {
        if (button->defaultAction() == toggle)
            return button;
    }
    // qFatal ends the program, so this function never returns null and callers can use the button
    // without a check.
    qFatal("no button for %s", qPrintable(toggle->objectName()));
}

void showActive(FormMain &window)
{
    window.show();
    QApplication::setActiveWindow(&window);
    // A QVERIFY here would only return from this helper, and the test would go on with an inactive
    // window and fail later for reasons hard to see. qFatal stops at the cause.
    if (!QTest::qWaitForWindowActive(&window))
        qFatal("the window did not become active");
}

// Comparing the full list, not single rows, makes a missing, an extra or a misplaced row fail
// alike.
QStringList rowTexts(const FormMain &window)
{
    QStringList rows;
    for (qsizetype row = 0; row < window.ListMainCount(); ++row)
        rows << window.ListMainText(row);
    return rows;
}

QStringList items(const QComboBox &combo)
{
    QStringList list;
    for (int i = 0; i < combo.count(); ++i)
        list << combo.itemText(i);
    return list;
}

// The colour of the keyword box's field, left of its text and clear of the toggles.
QColor fieldColour(FormMain &window)
{
    QComboBox *box = control<QComboBox>(window, "ComboKeyWord");
    const QImage image = box->grab().toImage();
    // The pixel is taken from the middle of the line edit. Its geometry is relative to the box, as
    // is the grabbed image, so the point needs no conversion at a device pixel ratio of 1.
    return image.pixelColor(box->lineEdit()->geometry().center().x(), box->lineEdit()->geometry().center().y());
}

using Searches = QList<std::pair<QString, KeywordMode>>;

// Searches each keyword in its mode, in turn.
void searchInTurn(FormMain &window, const Searches &searches)
{
    // The mode is set after the keyword, so the search runs in the mode given here whatever
    // setting the text may do to it. Each Run also enters its keyword in the history, which is
    // what the callers are after.
    for (const auto &[keyWord, mode] : searches) {
        window.setKeyWord(keyWord);
        window.setKeywordMode(mode);
        window.Run(true);
    }
}

// Adds up the differences of the three channels, from 0 for equal colours to 765 for black and
// white. White against (255, 245, 220) gives 0 + 10 + 35 = 45, enough for a check that asks for
// more than 30.
int distance(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

} // namespace

// QTest pairs the slots by name: one ending in _data fills a table first, and the slot without the
// ending then runs once for each row.
class tst_KeywordModes : public QObject
{
    Q_OBJECT

private slots:
    void plainByDefault();
    void toggles_data();
    void toggles();
    void shortcutsWorkFromAnyControl();
    void modeSeenAtAGlance();
    void modeReachesTheSearch_data();
    void modeReachesTheSearch();
    void historyKeepsTheMode();
    void sameTextInAnotherMode();
    void invalidExpressionRefused_data();
    void invalidExpressionRefused();
    void abandonedLinesTold_data();
    void abandonedLinesTold();
};

void tst_KeywordModes::plainByDefault()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("a.txt"), "a.c abc\n");
    FormMain window;
    showActive(window);
    QCOMPARE(window.keywordMode(), KeywordMode::Plain);
    QVERIFY(!wholeWord(window)->isChecked());
    QVERIFY(!regularExpression(window)->isChecked());
    QCOMPARE(control<QComboBox>(window, "ComboKeyWord")->lineEdit()->placeholderText(), QString());

    // The toggles sit in the box's trailing edge, each with its English tip.
    QLineEdit *editor = control<QComboBox>(window, "ComboKeyWord")->lineEdit();
    for (QAction *toggle : {wholeWord(window), regularExpression(window)}) {
        QToolButton *button = buttonOf(window, toggle);
        QVERIFY(button->isVisible());
        // The position is relative to the editor, so this asks for the right half, the trailing
        // side in a left-to-right layout.
        QVERIFY(button->x() > editor->width() / 2);
        QVERIFY(button->toolTip().contains(toggle == wholeWord(window) ? "Whole word" : "Regular expression"));
    }

    // A plain search of a keyword with pattern characters finds them as they are.
    window.setPath(fixture.root());
    window.setKeyWord(QStringLiteral("a.c"));
    window.Run(true);
    QCOMPARE(window.findChild<ClassKTR *>()->keywordMode(), KeywordMode::Plain);
    // The text is chosen so that a mode mix-up shows: read as a pattern, a.c would match "abc" at
    // column 5 as well and give a second row.
    QCOMPARE(rowTexts(window), QStringList{"00001/00001 |a.c abc"});
    QVERIFY(fixture.messages.isEmpty());
}

void tst_KeywordModes::toggles_data()
{
    QTest::addColumn<bool>("byMouse");
    QTest::addColumn<QString>("presses"); // W: whole word, R: regular expression
    QTest::addColumn<KeywordMode>("mode");

    // Each sequence of presses is entered for the keys and for the mouse, so 8 sequences make 16
    // rows and both routes have to end in the same mode.
    for (const bool byMouse : {false, true}) {
        const char *how = byMouse ? "mouse: " : "keys: ";
        QTest::newRow(qPrintable(how + QString("W"))) << byMouse << "W" << KeywordMode::WholeWord;
        QTest::newRow(qPrintable(how + QString("R"))) << byMouse << "R" << KeywordMode::RegularExpression;
        QTest::newRow(qPrintable(how + QString("W W: off again"))) << byMouse << "WW" << KeywordMode::Plain;
        QTest::newRow(qPrintable(how + QString("R R: off again"))) << byMouse << "RR" << KeywordMode::Plain;
        QTest::newRow(qPrintable(how + QString("W R: R replaces W"))) << byMouse << "WR"
                                                                       << KeywordMode::RegularExpression;
        QTest::newRow(qPrintable(how + QString("R W: W replaces R"))) << byMouse << "RW" << KeywordMode::WholeWord;
        // The mode replaced by R is forgotten: switching R off again leads to Plain, not back to
        // WholeWord.
        QTest::newRow(qPrintable(how + QString("W R R"))) << byMouse << "WRR" << KeywordMode::Plain;
        QTest::newRow(qPrintable(how + QString("R W W R"))) << byMouse << "RWWR" << KeywordMode::RegularExpression;
    }
}

void tst_KeywordModes::toggles()
{
    QFETCH(bool, byMouse);
    QFETCH(QString, presses);
    QFETCH(KeywordMode, mode);

    FormMain window;
    showActive(window);
    control<QComboBox>(window, "ComboKeyWord")->setFocus();
    for (const QChar press : presses) {
        QAction *toggle = press == u'W' ? wholeWord(window) : regularExpression(window);
        // The click goes to the button inside the editor, the key press to the window as a whole.
        // The shortcut has to find the toggle from there.
        if (byMouse)
            QTest::mouseClick(buttonOf(window, toggle), Qt::LeftButton);
        else
            QTest::keyClick(&window, press == u'W' ? Qt::Key_W : Qt::Key_R, Qt::AltModifier);
    }
    QCOMPARE(window.keywordMode(), mode);
    QCOMPARE(wholeWord(window)->isChecked(), mode == KeywordMode::WholeWord);
    QCOMPARE(regularExpression(window)->isChecked(), mode == KeywordMode::RegularExpression);
    // Alt+W and Alt+R do not type into the box.
    QCOMPARE(window.KeyWord(), QString());

    // setKeywordMode shows the same as the toggles.
    window.setKeywordMode(KeywordMode::RegularExpression);
    QVERIFY(regularExpression(window)->isChecked());
    QVERIFY(!wholeWord(window)->isChecked());
    window.setKeywordMode(KeywordMode::Plain);
    QVERIFY(!regularExpression(window)->isChecked());
    QVERIFY(!wholeWord(window)->isChecked());
}

void tst_KeywordModes::shortcutsWorkFromAnyControl()
{
    FormMain window;
    showActive(window);
    // The three presses end in Plain again, so each control starts from the same state and a
    // failure belongs to the control named in the message.
    for (const char *name : {"ComboPathBox", "ComboWildCard", "ListMain", "CommandRun", "CheckCompare"}) {
        control<QWidget>(window, name)->setFocus();
        // The key goes to the widget that really has the focus, which need not be the named
        // control itself: an editable combo box, for one, may hand the focus to its line edit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_R, Qt::AltModifier);
        QVERIFY2(window.keywordMode() == KeywordMode::RegularExpression, name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
        QVERIFY2(window.keywordMode() == KeywordMode::WholeWord, name);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_W, Qt::AltModifier);
        QVERIFY2(window.keywordMode() == KeywordMode::Plain, name);
    }
    // The window's inputs are untouched by the shortcuts.
    QCOMPARE(window.Path(), QString());
    QCOMPARE(window.WildCard(), QString());
    // The check box was one of the focused controls, so this shows that Alt with a letter did not
    // switch it. The box is on in a new window.
    QVERIFY(window.TextCompare());
}

void tst_KeywordModes::modeSeenAtAGlance()
{
    FormMain window;
    // The box gets a text before the first picture because an empty one would show the mode's name
    // as a placeholder, and the colours are to be compared with the same text in the field.
    window.setKeyWord(QStringLiteral("kw"));
    showActive(window);
    QComboBox *box = control<QComboBox>(window, "ComboKeyWord");
    const QRect boxPlace = box->geometry();
    // Takes a picture of both toggles as they are now. The images are copies, so they can be
    // compared with those of a later mode; QImage compares them pixel by pixel.
    const auto toggleFaces = [&] {
        return std::pair(buttonOf(window, wholeWord(window))->grab().toImage(),
                         buttonOf(window, regularExpression(window))->grab().toImage());
    };

    const QColor plain = fieldColour(window);
    const auto [plainW, plainR] = toggleFaces();
    window.setKeywordMode(KeywordMode::WholeWord);
    const QColor whole = fieldColour(window);
    const auto [wholeW, wholeR] = toggleFaces();
    window.setKeywordMode(KeywordMode::RegularExpression);
    const QColor regex = fieldColour(window);
    const auto [regexW, regexR] = toggleFaces();

    // The field is tinted while a mode is on, in a colour of its own for each mode.
    QVERIFY2(distance(plain, whole) > 30, qPrintable(plain.name() + " / " + whole.name()));
    QVERIFY2(distance(plain, regex) > 30, qPrintable(plain.name() + " / " + regex.name()));
    QVERIFY2(distance(whole, regex) > 30, qPrintable(whole.name() + " / " + regex.name()));
    // The toggle that is on is drawn unlike its off face; the other keeps its off face.
    QVERIFY(wholeW != plainW);
    QCOMPARE(wholeR, plainR);
    QVERIFY(regexR != plainR);
    QCOMPARE(regexW, plainW);
    // An empty box names the mode.
    window.setKeyWord(QString());
    QVERIFY(box->lineEdit()->placeholderText().contains("regular expression"));
    window.setKeywordMode(KeywordMode::Plain);
    QCOMPARE(box->lineEdit()->placeholderText(), QString());
    window.setKeyWord(QStringLiteral("kw"));
    // The keyword is put back first so that the field looks as it did in the first picture. The
    // colour must be exactly the old one, which shows that the tint is gone and not just fainter.
    QCOMPARE(fieldColour(window), plain);
    // The box keeps its place and size.
    QCOMPARE(box->geometry(), boxPlace);
}

void tst_KeywordModes::modeReachesTheSearch_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<KeywordMode>("mode");
    QTest::addColumn<bool>("caseCounts");
    QTest::addColumn<QStringList>("rows");

    // The file's lines: "a.c abc", "abcd xabc", "ABC".
    QTest::newRow("plain a.c: the dot as it is") << "a.c" << KeywordMode::Plain << false
                                                  << QStringList{"00001/00001 |a.c abc"};
    QTest::newRow("regex a.c: the dot any character")
        << "a.c" << KeywordMode::RegularExpression << false
        << QStringList{"00001/00001 |a.c abc", "00001/00005 |a.c abc", "00002/00001 |abcd xabc",
                       "00002/00007 |abcd xabc", "00003/00001 |ABC"};
    QTest::newRow("regex a.c, letter case counts")
        << "a.c" << KeywordMode::RegularExpression << true
        << QStringList{"00001/00001 |a.c abc", "00001/00005 |a.c abc", "00002/00001 |abcd xabc",
                       "00002/00007 |abcd xabc"};
    QTest::newRow("regex anchored") << "^abc" << KeywordMode::RegularExpression << false
                                    << QStringList{"00002/00001 |abcd xabc", "00003/00001 |ABC"};
    QTest::newRow("plain abc") << "abc" << KeywordMode::Plain << false
                               << QStringList{"00001/00005 |a.c abc", "00002/00001 |abcd xabc",
                                              "00002/00007 |abcd xabc", "00003/00001 |ABC"};
    QTest::newRow("whole word abc") << "abc" << KeywordMode::WholeWord << false
                                    << QStringList{"00001/00005 |a.c abc", "00003/00001 |ABC"};
    QTest::newRow("whole word abc, letter case counts") << "abc" << KeywordMode::WholeWord << true
                                                        << QStringList{"00001/00005 |a.c abc"};
}

void tst_KeywordModes::modeReachesTheSearch()
{
    QFETCH(QString, keyWord);
    QFETCH(KeywordMode, mode);
    QFETCH(bool, caseCounts);
    QFETCH(QStringList, rows);

    SearchFixture fixture;
    fixture.write(QStringLiteral("f.txt"), "a.c abc\r\nabcd xabc\r\nABC\r\n");
    FormMain window;
    window.setPath(fixture.root());
    window.setKeyWord(keyWord);
    // TextCompare means that letter case is ignored, the opposite of the column, hence the
    // negation.
    window.setTextCompare(!caseCounts);
    window.setKeywordMode(mode);
    window.Run(true);
    QCOMPARE(window.findChild<ClassKTR *>()->keywordMode(), mode);
    QCOMPARE(rowTexts(window), rows);
    QVERIFY(fixture.messages.isEmpty());

    // The mode stays as it was for the next search, and a plain one after it finds text again.
    QCOMPARE(window.keywordMode(), mode);
    window.setKeywordMode(KeywordMode::Plain);
    window.Run(true);
    QCOMPARE(window.findChild<ClassKTR *>()->keywordMode(), KeywordMode::Plain);
}

void tst_KeywordModes::historyKeepsTheMode()
{
    SearchFixture fixture;
    fixture.write(QStringLiteral("f.txt"), "a.c abc\n");
    FormMain window;
    showActive(window);
    QComboBox *box = control<QComboBox>(window, "ComboKeyWord");
    window.setPath(fixture.root());
    searchInTurn(window, {{"a.c", KeywordMode::RegularExpression}, {"abc", KeywordMode::WholeWord},
                          {"x", KeywordMode::Plain}});
    // The latest search comes first, so the list reads in the reverse order of the searches.
    QCOMPARE(items(*box), (QStringList{"x", "abc", "a.c"}));

    // Stepping through the list with the arrow keys brings back each keyword's mode.
    box->setFocus();
    // The search left the first item current. The steps therefore visit items 1, 2, 1 and 0, so
    // every kept mode is restored at least once, and "abc" is reached from both sides.
    const QList<std::tuple<Qt::Key, QString, KeywordMode>> steps = {
        {Qt::Key_Down, "abc", KeywordMode::WholeWord},
        {Qt::Key_Down, "a.c", KeywordMode::RegularExpression},
        {Qt::Key_Up, "abc", KeywordMode::WholeWord},
        {Qt::Key_Up, "x", KeywordMode::Plain},
    };
    for (const auto &[key, keyWord, mode] : steps) {
        QTest::keyClick(box, key);
        QCOMPARE(window.KeyWord(), keyWord);
        QCOMPARE(window.keywordMode(), mode);
    }

    // Picking from the drop-down list does the same.
    box->showPopup();
    QAbstractItemView *list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QRect item = list->visualRect(list->model()->index(2, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    // The popup may pass the choice on only after further events, so the check is repeated until
    // it holds or times out. The mode is read after that, when the choice has arrived.
    QTRY_COMPARE(window.KeyWord(), QStringLiteral("a.c"));
    QCOMPARE(window.keywordMode(), KeywordMode::RegularExpression);

    // The restored mode is the one searched with.
    window.Run(true);
    QCOMPARE(window.findChild<ClassKTR *>()->keywordMode(), KeywordMode::RegularExpression);
    // In plain mode there would be one row. Two rows show that the search really ran in the
    // restored mode.
    QCOMPARE(window.ListMainCount(), 2); // "a.c" and "abc"

    // Typing a keyword leaves the mode alone, also when the text is that of an item and the
    // editing ends: only a choice from the list restores a mode.
    for (const QString &typed : {QStringLiteral("abc"), QStringLiteral("X")}) {
        box->lineEdit()->selectAll();
        QTest::keyClicks(box->lineEdit(), typed);
        QCOMPARE(window.keywordMode(), KeywordMode::RegularExpression);
        QTest::keyClick(box->lineEdit(), Qt::Key_Return);
        // Moving the focus away ends the editing a second way, after Return, and the mode has to
        // survive both.
        control<QWidget>(window, "ListMain")->setFocus();
        QCOMPARE(window.keywordMode(), KeywordMode::RegularExpression);
        QCOMPARE(window.KeyWord(), typed);
    }
    QVERIFY(fixture.messages.isEmpty());
}

void tst_KeywordModes::sameTextInAnotherMode()
{
    // The list of texts is what it would be without modes; the first item remembers the mode
    // of the latest search of its text.
    SearchFixture fixture;
    fixture.write(QStringLiteral("f.txt"), "a.c abc\n");
    FormMain window;
    showActive(window);
    QComboBox *box = control<QComboBox>(window, "ComboKeyWord");
    window.setPath(fixture.root());
    // The second search repeats the text on top, so no item is added and the first one changes to
    // RegularExpression. "b" then goes above it. The last search finds "b" on top, so a.c is
    // entered again as Plain and the older a.c keeps its own mode.
    searchInTurn(window, {{"a.c", KeywordMode::Plain},
                          {"a.c", KeywordMode::RegularExpression},
                          {"b", KeywordMode::WholeWord},
                          {"a.c", KeywordMode::Plain}});
    QCOMPARE(items(*box), (QStringList{"a.c", "b", "a.c"}));
    const QList<KeywordMode> kept = {KeywordMode::Plain, KeywordMode::WholeWord, KeywordMode::RegularExpression};
    for (int i = 0; i < box->count(); ++i)
        QCOMPARE(Module1::historyMode(*box, i), kept.at(i));

    // Only the keyword box keeps modes; the other histories are plain texts as ever.
    QComboBox plainBox;
    plainBox.setEditable(true);
    plainBox.setEditText(QStringLiteral("t"));
    Module1::AddHistory(plainBox);
    QCOMPARE(Module1::historyMode(plainBox, 0), KeywordMode::Plain);
    // Index 5 lies beyond the single item of this box. Asking for it gives Plain, just like an
    // item that was stored without a mode.
    QCOMPARE(Module1::historyMode(plainBox, 5), KeywordMode::Plain);
}

void tst_KeywordModes::invalidExpressionRefused_data()
{
    QTest::addColumn<QString>("keyWord");
    QTest::addColumn<KeywordMode>("mode");
    QTest::addColumn<int>("character"); // 1-based, 0: not refused

    // An error that shows only when the pattern ends is placed one past its last character: "ab(c"
    // has 4 characters, so it is refused at 5. The stray parenthesis in the next row is found
    // where it stands, at 2.
    QTest::newRow("unclosed group") << "ab(c" << KeywordMode::RegularExpression << 5;
    QTest::newRow("unmatched closing parenthesis") << "a)b" << KeywordMode::RegularExpression << 2;
    QTest::newRow("unclosed class") << "x[a" << KeywordMode::RegularExpression << 4;
    QTest::newRow("nothing to repeat") << "a**" << KeywordMode::RegularExpression << 3;
    QTest::newRow("plain: searched as it is") << "ab(c" << KeywordMode::Plain << 0;
    QTest::newRow("whole word: searched as it is") << "ab(c" << KeywordMode::WholeWord << 0;
    QTest::newRow("valid expression") << "ab\\(c" << KeywordMode::RegularExpression << 0;
}

void tst_KeywordModes::invalidExpressionRefused()
{
    QFETCH(QString, keyWord);
    QFETCH(KeywordMode, mode);
    QFETCH(int, character);

    SearchFixture fixture;
    fixture.write(QStringLiteral("f.txt"), "kw ab(c\n");
    FormMain window;
    window.setWindowTitle(QStringLiteral("KTR [W 1]"));
    showActive(window);
    auto *engine = window.findChild<ClassKTR *>();
    QComboBox *keyWords = control<QComboBox>(window, "ComboKeyWord");
    QComboBox *paths = control<QComboBox>(window, "ComboPathBox");
    QComboBox *wildCards = control<QComboBox>(window, "ComboWildCard");

    // Refused as the window's first start: the caption's base length stays unset.
    window.setPath(fixture.root());
    window.setKeyWord(keyWord);
    window.setKeywordMode(mode);
    // Only the refused keywords take this step; the others would start a real search here and
    // spoil the check of an untouched window. The message is cleared so that the count of 1 below
    // belongs to the later refusal.
    if (character != 0) {
        window.Run(true);
        QCOMPARE(window.CaptionBaseLen(), 0);
        QCOMPARE(keyWords->count(), 0);
        QCOMPARE(window.HitPositions(), QList<int>());
        QCOMPARE(fixture.messages.size(), 1);
        fixture.messages.clear();
    }

    // An earlier search leaves rows, histories and engine settings.
    window.setKeywordMode(KeywordMode::Plain);
    window.setKeyWord(QStringLiteral("kw"));
    window.Run(true);
    QCOMPARE(window.ListMainCount(), 1);
    const int captionBaseLen = window.CaptionBaseLen();

    // The new search, from another folder and wildcard, with the keyword to test.
    fixture.write(QStringLiteral("sub/g.txt"), "ab(c\n");
    // Folder, wildcard and keyword all differ from the earlier search, so if a refused start
    // stored any of them, a history or the engine would show it.
    window.setPath(fixture.path(QStringLiteral("sub")));
    window.setWildCard(QStringLiteral("g.*"));
    window.setKeyWord(keyWord);
    window.setKeywordMode(mode);
    // The focus is moved to the list first. Otherwise the keyword box might have it already, and
    // the check below would not show that the refusal put it there.
    control<QWidget>(window, "ListMain")->setFocus();
    window.Run(true);

    QCOMPARE(control<QPushButton>(window, "CommandRun")->text(), QStringLiteral("検索"));
    if (character == 0) {
        QVERIFY(fixture.messages.isEmpty());
        QCOMPARE(engine->KeyWord(), keyWord);
        // A keyword that is not refused goes through a normal start: the engine has it and it is
        // the newest item of the history.
        QCOMPARE(items(*keyWords).first(), keyWord);
        return;
    }
    QCOMPARE(fixture.messages.size(), 1);
    const QString prefix = QStringLiteral("The regular expression is not valid at character %1: ").arg(character);
    QVERIFY2(fixture.messages.first().text.startsWith(prefix), qPrintable(fixture.messages.first().text));
    // The prefix alone is not enough: some reason has to follow the colon. Its wording is left
    // open here.
    QVERIFY(fixture.messages.first().text.size() > prefix.size());
    QCOMPARE(fixture.messages.first().kind, Messages::Kind::Information);
    // The keyword box has the focus, the cursor where the expression goes wrong.
    QVERIFY(keyWords->hasFocus());
    // The cursor counts from 0 and the message from 1. For "ab(c", character 5 puts the cursor at
    // 4, behind the last letter.
    QCOMPARE(keyWords->lineEdit()->cursorPosition(), character - 1);
    QCOMPARE(window.KeyWord(), keyWord);
    // Nothing of the search happened: rows, histories, caption and the engine as they were.
    QCOMPARE(window.ListMainCount(), 1);
    QCOMPARE(window.ListHitPathText(0), fixture.path(QStringLiteral("f.txt")));
    QCOMPARE(window.HitPositions(), (QList<int>{1, 0}));
    QCOMPARE(items(*keyWords), QStringList{"kw"});
    QCOMPARE(items(*paths), QStringList{fixture.root()});
    // The earlier search ran with the wildcard field empty and is listed as *.*. The g.* of the
    // refused start is not there.
    QCOMPARE(items(*wildCards), QStringList{"*.*"});
    QCOMPARE(window.CaptionBaseLen(), captionBaseLen);
    QCOMPARE(engine->KeyWord(), QStringLiteral("kw"));
    QCOMPARE(engine->Path(), fixture.root());
    QCOMPARE(engine->keywordMode(), KeywordMode::Plain);
    // A refusal is not a stop, so the engine must not be left marked as cancelled.
    QVERIFY(!engine->Cancel());
    // The window's own inputs are not rolled back: the expression and its mode stay as entered,
    // ready to be corrected.
    QCOMPARE(window.keywordMode(), KeywordMode::RegularExpression);
}

void tst_KeywordModes::abandonedLinesTold_data()
{
    QTest::addColumn<bool>("lookAhead");
    QTest::addColumn<int>("hardLines");
    QTest::addColumn<QString>("message");

    const QString two = QStringLiteral("The regular expression needed too much work on 2 lines; those lines were not "
                                       "searched completely.");
    const QString one = QStringLiteral("The regular expression needed too much work on 1 line; that line was not "
                                       "searched completely.");
    // Both ways of scanning have to give up on the same lines and tell it in the same words, so
    // each message is tried with lookAhead on and off.
    QTest::newRow("two lines, files scanned ahead") << true << 2 << two;
    QTest::newRow("two lines, files scanned in turn") << false << 2 << two;
    QTest::newRow("one line, files scanned ahead") << true << 1 << one;
    QTest::newRow("one line, files scanned in turn") << false << 1 << one;
}

void tst_KeywordModes::abandonedLinesTold()
{
    QFETCH(bool, lookAhead);
    QFETCH(int, hardLines);
    QFETCH(QString, message);

    // Nested repetition that fails at each line's end: too much work on a long line of a's.
    SearchFixture fixture;
    // The "!" makes the end of the line fail after any run of a's, and the nested repetition then
    // tries every way to split the run. 3 a's can be split in 4 ways, and each further one doubles
    // that, so 100,000 cannot be worked through.
    const QByteArray hard = QByteArray(100000, 'a') + "!\n";
    fixture.write(QStringLiteral("f.txt"), "aaa\n" + hard + "short aa\n" + (hardLines == 2 ? hard : QByteArray()));
    FormMain window;
    window.setPath(fixture.root());
    window.setKeyWord(QStringLiteral("(a+)+$"));
    window.setKeywordMode(KeywordMode::RegularExpression);
    window.findChild<ClassKTR *>()->setLookAhead(lookAhead);
    QStringList atMessage;
    // This answerer notes the button's text at the moment of the message, then adds the message to
    // the fixture's list itself so that fixture.texts() can be used below.
    Messages::setAnswerer([&](Messages::Kind, const QString &text, const QString &) {
        atMessage << control<QPushButton>(window, "CommandRun")->text();
        fixture.messages.append({Messages::Kind::Information, text, QString()});
        return Messages::Answer::Ok;
    });
    // The same search twice: each tells of its own lines.
    for (int run = 0; run < 2; ++run) {
        fixture.messages.clear();
        atMessage.clear();
        window.Run(true);
        QCOMPARE(rowTexts(window), (QStringList{"00001/00001 |aaa", "00003/00007 |short aa"}));
        // The count starts over with each search. If it went on, two hard lines would be told as 4
        // in the second round.
        QCOMPARE(window.findChild<ClassKTR *>()->abandonedLines(), hardLines);
        QCOMPARE(fixture.texts(), QStringList{message});
        // Told once the search is over.
        QCOMPARE(atMessage, QStringList{"検索"});
    }

    // A search that gives up on nothing tells nothing.
    fixture.messages.clear();
    // The file still has its long lines, but without the nested repetition the pattern is cheap to
    // give up at the "!". The count must also drop back to 0 from the search before.
    window.setKeyWord(QStringLiteral("a+$"));
    window.Run(true);
    QCOMPARE(window.findChild<ClassKTR *>()->abandonedLines(), 0);
    QVERIFY(fixture.messages.isEmpty());
}

// QTEST_MAIN supplies an application object before the tests run, which the widgets need. The
// include after it brings in the moc code for the class declared above.
QTEST_MAIN(tst_KeywordModes)
#include "tst_keywordmodes.moc"
