#include "CommandLine.h"
#include "FormParent.h"
#include "ModuleMain.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    // Every argument is the search's: Qt is given none to take as its own option (a keyword
    // such as -reverse or -style would vanish, or change the program). Its settings come from
    // the environment (QT_QPA_PLATFORM, QT_SCALE_FACTOR, ...).
    const QStringList arguments = Module1::CommandLineArguments(argc, argv);
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    // The bar window owns every search window; it goes before the application does.
    const std::unique_ptr<FormParent> bar(ModuleMain::Main(arguments));
    return application.exec();
}
