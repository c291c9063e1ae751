#pragma once

#include "SearchKey.h"
#include "Utf8Validator.h"

#include <QByteArray>

// What a file's bytes, fed in order and in pieces, tell its byte search: whether they are
// UTF-8 so far, and (letter case ignored) whether a character that folds to a letter of the
// keyword occurs in them.
struct TextCheck
{
    void feed(const char *p, qint64 n, const SearchKey &key);

    Utf8Validator validator;
    bool hasFoldingChar = false;
    QByteArray foldTail; // the last bytes of the previous piece, for sequences across pieces
};
