#pragma once

#include <QString>

class CStrCut
{
public:
    // Moves the first count characters of source into target.
    void CutHead(QString &source, QString &target, int count) const;
};
