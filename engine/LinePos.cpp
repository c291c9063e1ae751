#include "LinePos.h"

namespace Module1 {

void GetLinePos(QStringView text, LinePos &linePos)
{
    linePos.LineNo = 0;
    linePos.LineLens.clear();
    linePos.LineLens.append(0);
    bool afterCr = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // CR LF, a lone CR and a lone LF each end one line; the LF of CR LF ends nothing more.
        if (u == u'\r' || (u == u'\n' && !afterCr)) {
            ++linePos.LineNo;
            linePos.LineLens.append(0);
        } else if (u != u'\n') {
            ++linePos.LineLens.last();
        }
        afterCr = u == u'\r';
    }
}

} // namespace Module1
