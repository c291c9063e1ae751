#include "CommandLine.h"
#include "FormParent.h"
#include "ModuleMain.h"

#include <QApplication>

#include <memory>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    // The bar window owns every search window; it goes before the application does.
    const std::unique_ptr<FormParent> bar(ModuleMain::Main(Module1::CommandLineText()));
    return application.exec();
}
