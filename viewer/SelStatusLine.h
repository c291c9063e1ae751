#pragma once

#include <QString>
#include <QStringView>

// The text of the viewer's status line.
namespace SelStatusLine {

// "Sel XY - [Y00012/X00005] | Sel Text - [abc]": line y and column x of the selection
// start (1-based) and the selected text, drawn on one line (see oneLine).
QString format(int y, int x, QStringView selectedText);

// The text with each line end (CR LF, LF, CR) shown as one "↵", so a selection over
// several lines stays on the one-line strip and its line breaks remain visible.
QString oneLine(QStringView text);

} // namespace SelStatusLine
