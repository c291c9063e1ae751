#pragma once

#include <QList>
#include <QPointer>

class FormFileView;

// The registry of viewers, kept apart from that of the search windows.
namespace ModuleMain {

// Viewers created so far in this run.
int FileViewCount();
// Bounds 0 to FileViewCount(): the viewer created last in the next-to-last slot, every other
// slot empty. A viewer lives on while its window is open, whatever this array holds.
const QList<QPointer<FormFileView>> &FileViews();
// Creates a hidden viewer (deleted when its window closes) and returns its slot.
int NewFileView();

} // namespace ModuleMain
