/*
 * Finds a text's tail by searching from the end: "a/b/c" with "/" gives "c".
 */
#include "CPathSplit.h"

QString CPathSplit::AfterLast(const QString &text, const QString &separator) const
{
    if (separator.isEmpty())
        return text;
    const qsizetype at = text.lastIndexOf(separator);
    if (at < 0)
        return text;
    return text.mid(at + separator.size());
}
