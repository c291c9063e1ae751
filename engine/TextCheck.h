#pragma once

#include "SearchKey.h"
#include "Utf8Validator.h"

#include <QByteArray>

// What a file's bytes, fed in order and in pieces, tell its byte search: whether they are
// UTF-8 so far, whether they hold an ISO-2022 shift (ESC '$' or ESC '(', which makes the
// text file read them in another encoding), where the first byte lies that tells encodings
// apart (above 0x7F, or ESC), and (letter case ignored) whether a character that folds to a
// letter of the keyword occurs in them.
struct TextCheck
{
    void feed(const char *p, qint64 n, const SearchKey &key);
    // Whether the bytes so far can be searched as UTF-8 bytes for key.
    bool searchable(const SearchKey &key) const
    {
        return key.searchesBytes() && !hasFoldingChar && !validator.hasIsoShift() && validator.isValid();
    }
    // The file offset of the first byte above 0x7F or ESC; -1 while none was fed.
    qint64 telling() const { return validator.telling() < 0 ? -1 : start + validator.telling(); }

    Utf8Validator validator;
    bool hasFoldingChar = false;
    qint64 start = 0; // the file offset of the first byte fed
    QByteArray foldTail; // the last bytes of the previous piece, for sequences across pieces
};
