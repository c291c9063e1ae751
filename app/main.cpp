#include "CommandLine.h"
#include "FormParent.h"
#include "ModuleMain.h"
#include "Usage.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // Every argument is the search's: Qt is given none to take as its own option (a keyword
    // such as -reverse or -style would vanish, or change the program). Its settings come from
    // the environment (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).
    const QStringList arguments = Module1::CommandLineArguments(argc, argv);
    // --help and --version need no window, so no display either. A root is an absolute path,
    // so neither can be a search's first argument.
    if (const std::optional<QString> information = Usage::InformationFor(arguments))
        return Usage::Print(*information);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // Lets the desktop match the windows to the installed launcher and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(KTR_APP_ID));
    // The bar window owns every search window; it goes before the application does.
    const std::unique_ptr<FormParent> bar(ModuleMain::Main(arguments));
    return application.exec();
}
