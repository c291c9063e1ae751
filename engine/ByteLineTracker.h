#pragma once

#include "ByteCounts.h"
#include "ByteWindow.h"
#include "LineText.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// Follows lines and UTF-16 positions through the bytes of a file as they pass by in windows,
// from one occurrence to the next: line ends (CR LF, lone LF, lone CR) counted since the text
// began, where the current line begins, and how many UTF-16 units lie before each offset.
// Bytes are UTF-8 (units counted per character).
// Also keeps the head of the current line when its start leaves the window, so that an
// occurrence far into a giant line still gets the line's text.
class ByteLineTracker
{
public:
    // textStart: the first byte of the text (after a BOM); ascii: every byte is below 0x80.
    ByteLineTracker(qint64 textStart, bool ascii);

    // Takes in the bytes up to, not including, offset. The window must hold them and the byte
    // at offset as well, unless the file ends before it.
    void advance(const ByteWindow &window, qint64 offset);
    // Before the window moves on to start at newStart: keeps what the line text needs.
    void keepLineHead(const ByteWindow &window, qint64 newStart);

    qint64 lineNo() const { return m_lineNo; }
    qint64 lineStart() const { return m_lineStart; }
    qint64 lineStartUnits() const { return m_lineStartUnits; }
    // UTF-16 units of the text before the offset advanced to.
    qint64 units() const { return m_units; }
    // The units of the one character that starts at offset (at its lead byte).
    int unitsOfCharAt(const ByteWindow &window, qint64 offset) const;

    // The bytes of the current line, at most LineText::MaxBytes of them: in the window, or
    // gathered in scratch when the line began before it. The window must hold the line up to
    // its end, or up to that limit.
    QByteArrayView lineBytes(const ByteWindow &window, QByteArray &scratch) const;
    // The bytes of the current line from back units before offset (one unit less when that
    // would begin inside a pair: later is then set) up to its end, at most
    // LineText::MaxBytes of them. The window must hold them.
    QByteArrayView stretchBytes(const ByteWindow &window, qint64 offset, qint64 back, bool &later) const;
    static qint64 maxLineBytes() { return LineText::MaxBytes; }

private:
    qint64 unitsIn(const char *p, qint64 n) const;
    qint64 units(const ByteCounts::LineCounts &counts, qint64 n) const;

    bool m_ascii;
    qint64 m_counted; // offset up to which bytes are taken in
    qint64 m_units = 0;
    qint64 m_lineNo = 0;
    qint64 m_lineStart;
    qint64 m_lineStartUnits = 0;
    bool m_afterCr = false;

    // The beginning of the current line, once it has left the window.
    qint64 m_headStart = -1;
    QByteArray m_head;
};
