#include "FileViewRegistry.h"

#include "FormFileView.h"

namespace ModuleMain {

namespace {

int fileViewCount = 0;

QList<QPointer<FormFileView>> &fileViews()
{
    static QList<QPointer<FormFileView>> views;
    return views;
}

} // namespace

int FileViewCount()
{
    return fileViewCount;
}

const QList<QPointer<FormFileView>> &FileViews()
{
    return fileViews();
}

int NewFileView()
{
    const int count = ++fileViewCount;
    fileViews() = QList<QPointer<FormFileView>>(count + 1);
    fileViews()[count - 1] = new FormFileView;
    return count - 1;
}

} // namespace ModuleMain
