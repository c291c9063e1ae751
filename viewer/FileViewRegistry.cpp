/*
 * Forwards three free functions to one shared registry of viewers, built on first use.
 */
#include "FileViewRegistry.h"

#include "FormFileView.h"
#include "WindowRegistry.h"

namespace ModuleMain {

namespace {

WindowRegistry<FormFileView> &registry()
{
    static WindowRegistry<FormFileView> instance;
    return instance;
}

} // namespace

int FileViewCount()
{
    return registry().count();
}

const QList<QPointer<FormFileView>> &FileViews()
{
    return registry().windows();
}

int NewFileView()
{
    // Created without a parent: closing deletes it, but a caller that never shows it must delete
    // it.
    return registry().add(new FormFileView);
}

} // namespace ModuleMain
