#include "HitOpening.h"

#include "FileViewRegistry.h"
#include "FormFileView.h"

namespace ModuleMain {

FormFileView *OpenHit(QWidget *owner, const QString &path, int hitPosition, int hitLength)
{
    // No row selected: there is no file to open.
    if (path.isEmpty())
        return nullptr;
    QPointer<FormFileView> view = FileViews().at(NewFileView());
    view->setOpeningHit(hitPosition);
    view->setPath(path);
    if (!view)
        return nullptr;
    if (view->Error()) {
        // A refused viewer is released, so it cannot keep the program running hidden.
        delete view.data();
        return nullptr;
    }
    view->showOwnedBy(owner);
    view->selectFileRange(hitPosition - 1, hitLength);
    return view;
}

} // namespace ModuleMain
