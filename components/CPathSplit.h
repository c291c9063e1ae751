#pragma once

#include <QString>

class CPathSplit
{
public:
    // The part of text after the last separator; the whole text when it has none.
    QString AfterLast(const QString &text, const QString &separator) const;
};
