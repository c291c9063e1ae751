#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class FormMain;
class FormParent;

// Start-up, the registry of search windows, Quit and About.
namespace ModuleMain {

// Gives the running application this build's title and version.
void SetApplicationInfo();
// The application title, a space and the version: "KTR 1.0.4".
QString BarCaption();

// Loads the bar window, whose load handling turns the command-line arguments into search
// windows (and with "/q" runs the first one's search), then captions, binds and shows it. The
// bar window lives until the program ends; from then on the program ends when its last window
// closes.
FormParent *Main(const QStringList &arguments);

// Search windows created so far in this run; numbers their captions.
int SearchWindowCount();
// Bounds 0 to SearchWindowCount(): the window created last in the next-to-last slot, every
// other slot empty. Dropping an older window from here does not close it.
const QList<QPointer<FormMain>> &SearchWindows();
// Creates a hidden search window captioned "<title> [W <count>]"; returns its slot.
int NewSearchWindow();

// Asks "It is Ended. Is it good?"; Yes closes the bar window and ends the program at once.
void QuitApp();
void ShowAbout();

// Ends the program at once, with no window's own closing handling. Tests replace it; an empty
// function restores it.
using EndHandler = std::function<void()>;
void setEndHandler(EndHandler handler);

} // namespace ModuleMain
