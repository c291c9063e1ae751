#include "SearchControls.h"

#include "ResultListView.h"
#include "ResultRowDelegate.h"
#include "Twips.h"
#include "WildCardMenu.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>

namespace {

void placeTwips(QWidget *control, int left, int top, int width, int height)
{
    const QWidget *form = control->parentWidget();
    control->setGeometry(Twips::toPixelsX(form, left), Twips::toPixelsY(form, top),
                         Twips::toPixelsX(form, width), Twips::toPixelsY(form, height));
}

template<typename Control>
Control *make(QWidget *form, const char *name)
{
    auto *control = new Control(form);
    control->setObjectName(QLatin1String(name));
    return control;
}

// The combo boxes begin 1200 twips from the left edge; a label keeps clear of them.
constexpr int labelColumnEnd = 1185;

QLabel *label(QWidget *form, const char *name, const QString &caption, int left, int top)
{
    auto *control = make<QLabel>(form, name);
    control->setText(caption);
    control->move(Twips::toPixelsX(form, left), Twips::toPixelsY(form, top));
    control->adjustSize();
    return control;
}

// The labels keep clear of the combo boxes: a caption wider than its column in this font is
// drawn a little smaller, and the three labels in one size, that of the widest.
void fitLabels(QWidget *form, std::initializer_list<QLabel *> labels)
{
    QFont font = form->font();
    const auto fits = [&] {
        for (QLabel *control : labels) {
            const int room = Twips::toPixelsX(form, labelColumnEnd) - control->x();
            if (QFontMetrics(font).horizontalAdvance(control->text()) > room)
                return false;
        }
        return true;
    };
    while (!fits() && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    for (QLabel *control : labels) {
        control->setFont(font);
        control->adjustSize();
    }
}

// A caption keeps a few pixels clear of its button's edges in the button's design width:
// one that would touch them is drawn a little smaller.
void fitCaption(QPushButton *button, int widthTwips)
{
    constexpr int clearance = 4;
    const int room = Twips::toPixelsX(button->parentWidget(), widthTwips) - 2 * clearance;
    QFont font = button->font();
    while (QFontMetrics(font).horizontalAdvance(button->text()) > room && font.pointSizeF() > 6.0)
        font.setPointSizeF(font.pointSizeF() - 0.5);
    button->setFont(font);
}

QComboBox *combo(QWidget *form, const char *name)
{
    auto *control = make<QComboBox>(form, name);
    control->setEditable(true);
    // The list is the history that the window keeps itself; Enter adds nothing and typing
    // is not completed from it.
    control->setInsertPolicy(QComboBox::NoInsert);
    control->setCompleter(nullptr);
    control->setDuplicatesEnabled(true);
    // Nor does ending an edit pick the item that reads like the text (in any letter case):
    // the box keeps the text as typed, and a keyword its mode.
    QObject::disconnect(control->lineEdit(), &QLineEdit::editingFinished, control, nullptr);
    return control;
}

QPushButton *button(QWidget *form, const char *name, const QString &caption)
{
    auto *control = make<QPushButton>(form, name);
    control->setText(caption);
    control->setAutoDefault(false);
    return control;
}

QListView *list(QWidget *form, const char *name)
{
    auto *control = make<ResultListView>(form, name);
    control->setSelectionMode(QAbstractItemView::SingleSelection);
    control->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return control;
}

} // namespace

void SearchControls::setToolTips()
{
    const QString root = QStringLiteral("Root folder: the search reads this folder and every folder below it. "
                                        "A folder dropped here from a file manager is taken.");
    Label1->setToolTip(root);
    ComboPathBox->setToolTip(root);
    const QString wildCard = QStringLiteral(
        "File-name wildcard, matched against the whole file name (empty: *.*): * any characters, "
        "? one character, [abc] one of a set, [\\nabc] one not in the set, \\c the character c itself."
        "\nOperators join wildcards, from left to right: \\oo or, \\ox exclusive or, \\on or not, "
        "\\ao and, \\an and not, \\eo equivalent, \\en equivalent to not, \\io implies, \\in implies not "
        "(for example *.cpp \\oo *.h).");
    Label2->setToolTip(wildCard);
    ComboWildCard->setToolTip(wildCard);
    const QString keyWord = QStringLiteral("Keyword: the text to find in the files. Enter starts the search.");
    Label3->setToolTip(keyWord);
    ComboKeyWord->setToolTip(keyWord);
    CheckCompare->setToolTip(QStringLiteral("Match case: pressed, letter case counts; released, it does not."));
    CommandPathView->setToolTip(QStringLiteral("Open the root folder in the file manager."));
    CommandWildCardOption->setToolTip(QStringLiteral("Insert a wildcard character or operator."));
    CommandRun->setToolTip(QStringLiteral("Search, or stop the search that runs."));
    CommandClear->setToolTip(QStringLiteral("Clear the results."));
    // The result rows have none: a box over the rows would hide the rows below the pointer.
    ListHitPathBox->setToolTip(QStringLiteral("The full path of the selected result."));
}

SearchControls::SearchControls(QWidget *form)
{
    Label1 = label(form, "Label1", QStringLiteral("ルートパス"), 105, 45);
    ComboPathBox = combo(form, "ComboPathBox");
    placeTwips(ComboPathBox, 1605, 75, 5625, 300);
    CommandPathView = button(form, "CommandPathView", QStringLiteral("開く"));
    placeTwips(CommandPathView, 7395, 90, 495, 255);

    Label2 = label(form, "Label2", QStringLiteral("ワイルドカード"), 105, 345);
    ComboWildCard = combo(form, "ComboWildCard");
    placeTwips(ComboWildCard, 1590, 525, 5595, 300);
    CommandWildCardOption = button(form, "CommandWildCardOption", QStringLiteral("特字"));
    placeTwips(CommandWildCardOption, 7260, 525, 600, 345);

    Label3 = label(form, "Label3", QStringLiteral("キーワード"), 105, 645);
    CheckCompare = button(form, "CheckCompare", QStringLiteral("別"));
    CheckCompare->setCheckable(true);
    placeTwips(CheckCompare, 1245, 885, 315, 315);
    ComboKeyWord = combo(form, "ComboKeyWord");
    placeTwips(ComboKeyWord, 1635, 885, 5535, 300);
    CommandRun = button(form, "CommandRun", QStringLiteral("検索"));
    placeTwips(CommandRun, 7305, 945, 555, 285);

    ListHitPathBox = list(form, "ListHitPathBox");
    // One row high: a thin frame shows where it is, and a long path loses its middle, not
    // the file name.
    ListHitPathBox->setFrameStyle(QFrame::Box | QFrame::Plain);
    ListHitPathBox->setLineWidth(1);
    ListHitPathBox->setTextElideMode(Qt::ElideMiddle);
    placeTwips(ListHitPathBox, 735, 1290, 6345, 240);
    CommandClear = button(form, "CommandClear", QStringLiteral("クリア"));
    placeTwips(CommandClear, 7170, 1320, 630, 255);

    fitLabels(form, {Label1, Label2, Label3});
    // The pressed toggle stands out: letter case counts while it is down.
    CheckCompare->setStyleSheet(QStringLiteral(
        "QPushButton:checked { background: palette(highlight); color: palette(highlighted-text);"
        " border: 1px solid palette(shadow); }"));
    fitCaption(CommandClear, 600);

    ListMain = list(form, "ListMain");
    // Several rows can be selected for copying; a click still selects its row alone.
    ListMain->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListMain->setItemDelegate(new ResultRowDelegate(ListMain));
    placeTwips(ListMain, 360, 1680, 7140, 3300);

    mnuWildCardOption = WildCardMenu::create(form);
    setToolTips();

    QWidget *const focusOrder[] = {ComboPathBox, ComboWildCard, ComboKeyWord, CommandRun, CommandClear,
                                   CommandPathView, CommandWildCardOption, ListHitPathBox, ListMain, CheckCompare};
    for (QWidget *control : focusOrder)
        control->setFocusPolicy(Qt::StrongFocus);
    for (size_t i = 1; i < std::size(focusOrder); ++i)
        QWidget::setTabOrder(focusOrder[i - 1], focusOrder[i]);
}
