#pragma once

#include "Hit.h"
#include "LineWindow.h"
#include "SearchKey.h"

#include <QString>
#include <QStringView>

// Finds the occurrences of a keyword in a text that arrives in pieces (a file decoded a piece
// at a time), with exactly the values TextScanner gives for the whole text: overlapping
// occurrences, letter case by CaseFold, lines ended by CR LF, a lone LF or a lone CR, and the
// line texts LineWindow chooses. It holds only what later occurrences can still need: the
// text from LineText::MaxChars units before the search position on.
class StreamTextScanner
{
public:
    explicit StreamTextScanner(const SearchKey &key);

    // Appends the next piece of the text; last: nothing follows it.
    void append(QStringView piece, bool last);
    // The same in two steps, for a decoder that appends to a string: the string to append the
    // next piece to, then appended() once it is there.
    QString &textToAppendTo();
    void appended(bool last);
    // The next occurrence in the text appended so far; false when finding it needs more text,
    // or when the text has ended (done() tells).
    bool next(Hit &hit);
    // The text has ended and every occurrence in it has been given.
    bool done() const { return m_done; }
    // Lines whose search the matcher gave up at its work limit (MatchSpan::abandonedLines).
    qint64 abandonedLines() const { return m_abandonedLines; }
    qint64 bytesHeld() const;

private:
    void dropBefore(qint64 index);
    void countLinesThrough(qint64 index);

    SearchKey m_key;
    QString m_text;   // the units from index m_base of the whole text on
    QString m_folded; // the same folded (letter case ignored), but for a pair not yet whole
    qint64 m_base = 0;
    bool m_last = false;
    bool m_done = false;
    qint64 m_abandonedLines = 0;
    qint64 m_from = 0; // where the next search begins

    // Line counts of the units before m_counted.
    qint64 m_counted = 0;
    char16_t m_beforeCounted = 0;
    qint64 m_lineNo = 0;
    qint64 m_lineStart = 0;

    LineWindow m_window;
    QString m_lineText;
};
