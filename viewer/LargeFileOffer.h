#pragma once

#include <QString>

// What the viewer offers for a file too large for it ("A file is too large.").
namespace LargeFileOffer {

// With KTR_EDITOR set, first the user's editor at the hit (the 1-based character position
// hitPosition of the file's text); unless that is taken, the platform's other program:
// WordPad on Windows, elsewhere the desktop's default application.
void offer(const QString &path, int hitPosition);

// The 1-based line and column of the 1-based character position in text, lines ended by
// CR LF, LF and CR as the search counts them.
struct LineColumn
{
    int line = 1;
    int column = 1;
};
LineColumn lineColumnAt(QStringView text, qsizetype position);

} // namespace LargeFileOffer
