#pragma once

#include <QString>

class FormFileView;
class QWidget;

namespace ModuleMain {

// Opens a result in a new viewer owned by owner: loads path and selects the occurrence's
// hitLength UTF-16 units from the 1-based position hitPosition of the file's text. A file that is too
// large or cannot be read opens no viewer (nullptr); neither does an empty path.
FormFileView *OpenHit(QWidget *owner, const QString &path, int hitPosition, int hitLength);

} // namespace ModuleMain
