#include "CStrCut.h"

#include <algorithm>

void CStrCut::CutHead(QString &source, QString &target, int count) const
{
    // Counts outside 1..length are clamped, so the cut never reads past the source.
    const qsizetype n = std::clamp<qsizetype>(count, 0, source.size());
    target = source.left(n);
    source.remove(0, n);
}
