#include "ModuleMain.h"

#include "AppIcon.h"
#include "FormParent.h"
#include "LastWindowWatcher.h"

#include "CFormLayout.h"
#include "FormMain.h"
#include "Messages.h"
#include "WindowRegistry.h"

#include "HitOpening.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>

namespace ModuleMain {

namespace {

WindowRegistry<FormMain> &searchWindows()
{
    static WindowRegistry<FormMain> instance;
    return instance;
}

QPointer<FormParent> barWindow;

CFormLayout &barLayout()
{
    static CFormLayout instance;
    return instance;
}

EndHandler &endHandler()
{
    static EndHandler instance;
    return instance;
}

void endNow()
{
    if (endHandler()) {
        endHandler()();
        return;
    }
    std::fflush(nullptr);
    std::_Exit(EXIT_SUCCESS);
}

} // namespace

void SetApplicationInfo()
{
    QCoreApplication::setApplicationName(QString::fromUtf8(KTR_APP_TITLE));
    QCoreApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                                .arg(KTR_VERSION_MAJOR)
                                                .arg(KTR_VERSION_MINOR)
                                                .arg(KTR_VERSION_PATCH));
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        QGuiApplication::setWindowIcon(AppIcon());
}

QString BarCaption()
{
    return Messages::applicationTitle() + u' ' + QCoreApplication::applicationVersion();
}

FormParent *Main(const QStringList &arguments)
{
    SetApplicationInfo();
    // A double-click on a result row opens the hit in a viewer owned by its search window.
    FormMain::setHitOpener([](FormMain &window, const QString &path, int hitPosition, int hitLength) {
        OpenHit(&window, path, hitPosition, hitLength);
    });
    // Qt's own rule ignores owned windows; the watcher counts every visible window.
    QApplication::setQuitOnLastWindowClosed(false);
    static LastWindowWatcher *watcher = nullptr;
    if (!watcher) {
        watcher = new LastWindowWatcher(qApp);
        QObject::connect(watcher, &LastWindowWatcher::lastWindowClosed, qApp, &QCoreApplication::quit);
    }

    const QString caption = BarCaption();
    auto *bar = new FormParent;
    barWindow = bar;
    bar->Form_Load(arguments);
    bar->setWindowTitle(caption);
    barLayout().SetForm(bar);
    barLayout().SetMode(2);
    // After a "/q" search the user may be at work in a window opened meanwhile (a viewer):
    // the bar window then appears without taking the keyboard from it. Window managers that
    // focus every new window anyway are asked to give the focus back.
    const QPointer<QWidget> active = QApplication::activeWindow();
    bar->setAttribute(Qt::WA_ShowWithoutActivating, active != nullptr);
    bar->show();
    bar->setAttribute(Qt::WA_ShowWithoutActivating, false);
    if (active)
        active->activateWindow();
    return bar;
}

int SearchWindowCount()
{
    return searchWindows().count();
}

const QList<QPointer<FormMain>> &SearchWindows()
{
    return searchWindows().windows();
}

int NewSearchWindow()
{
    auto *window = new FormMain;
    // Closed and dropped from here, the window object ends (after its own search returns).
    window->setAttribute(Qt::WA_DeleteOnClose);
    const int slot = searchWindows().add(window);
    window->setWindowTitle(QStringLiteral("%1 [W %2]").arg(Messages::applicationTitle()).arg(slot + 1));
    return slot;
}

void QuitApp()
{
    if (!Messages::ask(QStringLiteral("It is Ended. Is it good?")))
        return;
    if (barWindow)
        barWindow->close();
    endNow();
}

void ShowAbout()
{
    Messages::inform(QStringLiteral("Copyright\t%1\r\nE-Mail\t%2")
                         .arg(QString::fromUtf8(KTR_AUTHOR_NAME), QString::fromUtf8(KTR_AUTHOR_EMAIL)),
                     QStringLiteral("About"));
}

void setEndHandler(EndHandler handler)
{
    endHandler() = std::move(handler);
}

} // namespace ModuleMain
