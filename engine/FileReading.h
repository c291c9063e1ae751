#pragma once

#include <QtGlobal>

// Fills to with up to n bytes of the open file fd: from offset when it is not negative (the
// file position is left alone), else from the file position. The count read, -1 on an error;
// less than n means the file ended. A read that stops at endHint (the size the file had when
// opened) short of n is taken as the end without asking again: a regular file reads short
// only at its end.
qint64 readFully(int fd, char *to, qint64 n, qint64 endHint = -1, qint64 offset = -1);
