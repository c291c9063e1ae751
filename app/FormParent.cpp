/*
 * Builds the program's small bar window and turns command-line arguments into search windows. Both
 * the New Search command and the argument loading get a window from ModuleMain by its slot and
 * pass it through ShowOwned, which ties its lifetime to the bar window. Quit and About go straight
 * to ModuleMain.
 */
#include "FormParent.h"

#include "ModuleMain.h"

#include "FormMain.h"
#include "KeywordMode.h"
#include "Twips.h"

#include <QMenuBar>

#include <optional>

namespace {

// A twip is 1/1440 inch, so at 96 dots per inch these come to 194 by 23 pixels.
constexpr int clientWidthTwips = 2910;
constexpr int clientHeightTwips = 345;

} // namespace

FormParent::FormParent(QWidget *parent)
    : QMainWindow(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                              | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint)
{
    // Top-level entries without sub-items: a click runs the command at once.
    QMenuBar *bar = menuBar();
    mnuNewSearch = bar->addAction(QStringLiteral("&New Search"));
    mnuNewSearch->setObjectName(QStringLiteral("mnuNewSearch"));
    mnuQuit = bar->addAction(QStringLiteral("&Quit"));
    mnuQuit->setObjectName(QStringLiteral("mnuQuit"));
    mnuAbout = bar->addAction(QStringLiteral("&About"));
    mnuAbout->setObjectName(QStringLiteral("mnuAbout"));
    connect(mnuNewSearch, &QAction::triggered, this, &FormParent::mnuNewSearch_Click);
    connect(mnuQuit, &QAction::triggered, this, &ModuleMain::QuitApp);
    connect(mnuAbout, &QAction::triggered, this, &ModuleMain::ShowAbout);

    // The client area below the menu bar is 2910 x 345 twips; the frame keeps that size.
    setCentralWidget(new QWidget(this));
    const int width = Twips::toPixelsX(this, clientWidthTwips);
    const int height = Twips::toPixelsY(this, clientHeightTwips);
    // The menu bar takes its space from the window's height, and heightForWidth allows for entries
    // that wrap at this width.
    setFixedSize(width, bar->heightForWidth(width) + height);
}

void FormParent::Form_Load(const QStringList &arguments)
{
    const qsizetype n = arguments.size();
    if (n == 0)
        return;
    // Only the first position counts; a later "/q" is an ordinary value. With "/q" alone the loop
    // never starts and no window opens.
    const bool quick = arguments.at(0) == u"/q";
    qsizetype i = quick ? 1 : 0;
    // A short last group leaves the rest of its window untouched: with /a *.c x b /b the first
    // window takes four values, the second only the path /b.
    while (i <= n - 1) {
        FormMain *window = ModuleMain::SearchWindows().at(ModuleMain::NewSearchWindow());
        window->setPath(arguments.at(i++));
        if (i <= n - 1) {
            window->setWildCard(arguments.at(i++));
            if (i <= n - 1) {
                window->setKeyWord(arguments.at(i++));
                if (i <= n - 1) {
                    // Any other value leaves the window's defaults: letter case does not
                    // count, plain text.
                    if (const std::optional<ModeLetters> letters = modeLettersOf(arguments.at(i++))) {
                        window->setTextCompare(letters->ignoreCase);
                        window->setKeywordMode(letters->mode);
                    }
                }
            }
        }
        ShowOwned(window);
        if (quick) {
            window->Run(true);
            break;
        }
    }
}

void FormParent::ShowOwned(FormMain *window)
{
    // The flags keep it a separate window, since setParent with a parent alone would embed it as a
    // child. Reparenting also hides the widget, so show() has to follow.
    window->setParent(this, window->windowFlags() | Qt::Window);
    window->show();
}

void FormParent::mnuNewSearch_Click()
{
    ShowOwned(ModuleMain::SearchWindows().at(ModuleMain::NewSearchWindow()));
}
