#pragma once

#include <QString>

class QWidget;
class SkippedEntries;

// What a search did not read, told to the user: a one-line summary for the window's indicator,
// the whole list as text (one entry a line: the reason, a tab, the path), and a dialog showing
// that list, selectable and with a button that copies it.
namespace SkippedReport {

// "3 not searched" (empty when nothing was skipped).
QString indicatorText(const SkippedEntries &skipped);
// The counts by reason, one reason a line, most frequent first; ties in the reasons' order.
QString summary(const SkippedEntries &skipped);
// Every entry held, in walk order, then a line telling how many more were not kept.
QString listText(const SkippedEntries &skipped);

// The modal dialog (object name "SkippedEntriesDialog") over `parent`.
void show(QWidget *parent, const SkippedEntries &skipped);

} // namespace SkippedReport
