#pragma once

#include <QList>
#include <QStringView>

// Lines and line lengths of the beginning of a text. CR LF, a lone LF and a lone CR each
// end one line; line ends are counted in no line.
struct LinePos
{
    QList<int> LineLens{0};
    int LineNo = 0;
};

namespace Module1 {

void GetLinePos(QStringView text, LinePos &linePos);

} // namespace Module1
