#pragma once

#include "Hit.h"
#include "SearchKey.h"

// The occurrences of one file, handed out one at a time in text order. key is the keyword
// and compare mode as they stand at that step: the scan reads them afresh before every
// search, so a source must go on with the new ones from where the last occurrence began.
// hit holds the previous occurrence of the file (or is fresh) when next is called, so that
// occurrences on one line can share its text.
class HitSource
{
public:
    virtual ~HitSource() = default;
    virtual bool next(const SearchKey &key, Hit &hit) = 0;
};
