/*
 * Loads text into a QTextDocument, marks on the blocks which line end each break stood for, and
 * turns blocks and marks back into the file's text. Loading may first pack many lines into one
 * block; from then on the user state of each block tells how many line ends it hides, and the
 * position methods add those up. The contentsChange signal drives the upkeep: it recounts the
 * touched blocks and mends marks on which two neighbours disagree. The dominant line end must be
 * set before marks are written or read, since a missing mark means that one.
 */
#include "FileTextDocument.h"

#include "LinePos.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The block format properties holding the line ends before and after the block's line.
constexpr int BreakBeforeProperty = QTextFormat::UserProperty + 0x4b54;
constexpr int BreakAfterProperty = QTextFormat::UserProperty + 0x4b55;

// A line end inside a packed block.
constexpr QChar LineSeparator(0x2028);

// One value for the whole program; it is read when a text is set, so a change leaves documents
// already filled as they are.
qsizetype packedAboveCharacters = qsizetype(1) << 20;

// The index of the first character from from on that may end a line (size when none): one
// comparison for most characters, as a 50 MB text has some 50 million to pass.
qsizetype nextBreak(QStringView text, qsizetype from)
{
    const char16_t *const begin = text.utf16();
    const char16_t *const end = begin + text.size();
    for (const char16_t *p = begin + from; p < end; ++p) {
        const char16_t c = *p;
        // U+2029 is the lowest break character above CR. U+2028 falls just under the test, so a
        // scan of packed text runs past the inner line ends and stops only where a block ends.
        if (c <= u'\r' ? (c == u'\n' || c == u'\r')
                        : (c >= 0x2029 && FileTextDocument::isBreakCharacter(QChar(c))))
            return p - begin;
    }
    return text.size();
}

} // namespace

qsizetype FileTextDocument::packedAbove()
{
    return packedAboveCharacters;
}

void FileTextDocument::setPackedAbove(qsizetype characters)
{
    packedAboveCharacters = characters;
}

// Copies the text line by line and decides at each line end whether the block goes on. It also
// measures the longest line, because the separators hide single lines from the later scan in
// setFileText.
QString FileTextDocument::packed(const QString &text)
{
    QString out;
    out.reserve(text.size());
    int lines = 0;
    qsizetype blockStart = 0;
    qsizetype copied = 0;
    for (qsizetype i = nextBreak(text, 0); i < text.size(); i = nextBreak(text, i)) {
        const int n = breakLength(text, i);
        m_longestLine = std::max(m_longestLine, i - copied);
        out += QStringView(text).sliced(copied, i - copied);
        const QStringView lineEnd = QStringView(text).sliced(i, n);
        // The count includes the line just copied: 63 line ends become separators and the 64th
        // stays a real break, which makes 64 lines. The size is looked at only at line ends, so a
        // line is not split and a long one can take its block past PackedCharacters.
        if (++lines < PackedLines && out.size() - blockStart < PackedCharacters && lineEnd == m_lineEnd) {
            out += LineSeparator;
        } else {
            out += lineEnd;
            lines = 0;
            blockStart = out.size();
        }
        i += n;
        copied = i;
    }
    m_longestLine = std::max(m_longestLine, text.size() - copied);
    out += QStringView(text).sliced(copied);
    return out;
}

int FileTextDocument::innerBreaks(const QTextBlock &block) const
{
    // Qt gives a block the user state -1 until one is set, which must count as no inner line ends.
    return m_packed ? std::max(0, block.userState()) : 0;
}

void FileTextDocument::countInnerBreaks(QTextBlock from, const QTextBlock &to) const
{
    for (; from.isValid(); from = from.next()) {
        from.setUserState(int(from.text().count(LineSeparator)));
        if (from == to)
            break;
    }
}

int FileTextDocument::fileLength(const QTextBlock &block) const
{
    // QTextBlock::length() counts the block's own end, hence the - 1. With CR LF, a block of "ab",
    // U+2028, "cd" has length 6 and gives 5 + 1 = 6, the size of "ab\r\ncd".
    return block.length() - 1 + innerBreaks(block) * int(m_lineEnd.size() - 1);
}

int FileTextDocument::fileOffsetIn(const QTextBlock &block, int offset) const
{
    if (m_lineEnd.size() == 1 || innerBreaks(block) == 0)
        return offset;
    return offset + int(QStringView(block.text()).first(offset).count(LineSeparator)) * int(m_lineEnd.size() - 1);
}

int FileTextDocument::offsetInBlock(const QTextBlock &block, int fileOffset, bool afterBreak) const
{
    if (m_lineEnd.size() == 1 || innerBreaks(block) == 0)
        return fileOffset;
    // Walks the block with at as the file offset of character i. For "ab", U+2028, "cd" with CR
    // LF, file offset 4 gives 3, while 3 lies between CR and LF and gives 2, or 3 with afterBreak.
    const QString text = block.text();
    int at = 0;
    for (int i = 0; i < int(text.size()); ++i) {
        if (at == fileOffset)
            return i;
        const int width = text[i] == LineSeparator ? int(m_lineEnd.size()) : 1;
        // Inside a CR LF: to its start, or past it.
        if (fileOffset < at + width)
            return afterBreak ? i + 1 : i;
        at += width;
    }
    return int(text.size());
}

// The connection lives as long as the document and its lambda holds this, so the object has to
// stay at its address while the document can still change.
FileTextDocument::FileTextDocument(QTextDocument *document)
    : m_document(document)
{
    // Edits of the editor's own (typing over a selection, Delete, Backspace, its context
    // menu, input methods) reach the document without passing here: mend after each change.
    QObject::connect(document, &QTextDocument::contentsChange, document,
                     [this](int position, int, int added) { mendChange(position, added); });
}

// Has to match the characters at which setPlainText starts a new block: setFileText steps one
// block further for each break found here, and a difference would put the marks on the wrong
// blocks.
bool FileTextDocument::isBreakCharacter(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xfdd0)
        || c == QChar(0xfdd1);
}

int FileTextDocument::breakLength(QStringView text, qsizetype i)
{
    const QChar c = text[i];
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
        return 2;
    return isBreakCharacter(c) ? 1 : 0;
}

void FileTextDocument::setFileText(QString text, const QString &dominantLineEnd)
{
    m_lineEnd = dominantLineEnd;
    m_breaksInLines = false;
    m_longestLine = 0;
    // Filling and marking both send contentsChange; mendChange must not act on blocks whose marks
    // are only half written.
    m_loading = true;
    m_packed = text.size() > packedAbove() && !text.contains(LineSeparator);
    const QString shown = m_packed ? packed(text) : text;
    text = QString();
    m_document->setPlainText(shown);

    // Marking the breaks is part of loading, not an edit to undo.
    const bool undo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    QTextBlock block = m_document->begin();
    qsizetype lineStart = 0;
    for (qsizetype i = nextBreak(shown, 0); i < shown.size(); i = nextBreak(shown, i)) {
        const int n = breakLength(shown, i);
        if (!m_packed)
            m_longestLine = std::max(m_longestLine, i - lineStart);
        const QTextBlock above = block;
        block = block.next();
        const QStringView lineEnd = QStringView(shown).sliced(i, n);
        // These characters split blocks but end no line, so block numbers can no longer serve as
        // line numbers and lineColumn has to count in the text.
        if (n == 1 && lineEnd[0] != u'\n' && lineEnd[0] != u'\r')
            m_breaksInLines = true;
        setMark(above, BreakAfterProperty, lineEnd.toString());
        setMark(block, BreakBeforeProperty, lineEnd.toString());
        i += n;
        lineStart = i;
    }
    if (!m_packed)
        m_longestLine = std::max(m_longestLine, shown.size() - lineStart);
    // mendChange, which otherwise keeps these counts, was held off during loading.
    if (m_packed)
        countInnerBreaks(m_document->begin(), m_document->lastBlock());
    m_document->setUndoRedoEnabled(undo);
    m_loading = false;
}

QString FileTextDocument::dominantLineEnd() const
{
    return m_lineEnd;
}

qsizetype FileTextDocument::longestLine() const
{
    return m_longestLine;
}

// The first block has no break before it and still answers with the dominant end, so callers make
// sure that there is a neighbour first.
QString FileTextDocument::breakBefore(const QTextBlock &block) const
{
    const QVariant mark = block.blockFormat().property(BreakBeforeProperty);
    return mark.isValid() ? mark.toString() : m_lineEnd;
}

QString FileTextDocument::breakAfter(const QTextBlock &block) const
{
    const QVariant mark = block.blockFormat().property(BreakAfterProperty);
    return mark.isValid() ? mark.toString() : m_lineEnd;
}

// Asks the neighbours rather than the block, whose own marks may be stale after a join.
QString FileTextDocument::lineEndOf(const QTextBlock &block) const
{
    if (const QTextBlock next = block.next(); next.isValid())
        return breakBefore(next);
    if (const QTextBlock previous = block.previous(); previous.isValid())
        return breakAfter(previous);
    return m_lineEnd;
}

void FileTextDocument::setMark(const QTextBlock &block, int property, const QString &lineEnd) const
{
    QTextBlockFormat format = block.blockFormat();
    const QVariant old = format.property(property);
    // The dominant end is stored as no mark at all. Returning when nothing changes spares the
    // document a format edit, with its undo entry and signal.
    if (lineEnd == m_lineEnd ? !old.isValid() : old == lineEnd)
        return;
    if (lineEnd == m_lineEnd)
        format.clearProperty(property);
    else
        format.setProperty(property, lineEnd);
    QTextCursor(block).setBlockFormat(format);
}

void FileTextDocument::mendAbove(const QTextBlock &block) const
{
    if (const QTextBlock previous = block.previous(); previous.isValid())
        setMark(block, BreakBeforeProperty, breakAfter(previous));
}

void FileTextDocument::mendBelow(const QTextBlock &block) const
{
    if (const QTextBlock next = block.next(); next.isValid())
        setMark(block, BreakAfterProperty, breakBefore(next));
}

bool FileTextDocument::needsMending(const QTextBlock &first, const QTextBlock &last) const
{
    if (const QTextBlock previous = first.previous();
        previous.isValid() && breakAfter(previous) != breakBefore(first))
        return true;
    // The test against last comes after the comparison, so the break below the last block is
    // checked too.
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QTextBlock next = block.next();
        if (next.isValid() && breakAfter(block) != breakBefore(next))
            return true;
        if (block == last)
            break;
    }
    return false;
}

void FileTextDocument::mendChange(int position, int added)
{
    if (m_loading)
        return;
    const QTextBlock first = m_document->findBlock(position);
    // characterCount() includes the end of the last block, so one less is the last position that
    // findBlock can resolve.
    const QTextBlock last =
        m_document->findBlock(std::min(position + added, m_document->characterCount() - 1));
    // Needed even when no mark is wrong, because every translation of positions relies on these
    // counts.
    if (m_packed)
        countInnerBreaks(first, last);
    // Undo and redo come through here as well. When the marks they restore agree, nothing may be
    // written, as a new edit would drop the steps left to redo. The signal caused by the mending
    // itself ends here too.
    if (!first.isValid() || !last.isValid() || !needsMending(first, last))
        return;
    // Part of the edit that caused it, so one undo takes both back.
    QTextCursor cursor(m_document);
    cursor.joinPreviousEditBlock();
    // The outer edges come first, from blocks the change did not touch. If a CR LF line is joined
    // with the LF line below and keeps the upper format, its mark says CR LF; the block after it
    // still says LF, and mendBelow takes that over.
    mendAbove(first);
    mendBelow(last);
    const QString lineEnd = lineEndOf(last);
    for (QTextBlock block = first; block != last; block = block.next()) {
        const QTextBlock next = block.next();
        if (breakAfter(block) != breakBefore(next)) {
            setMark(block, BreakAfterProperty, lineEnd);
            setMark(next, BreakBeforeProperty, lineEnd);
        }
    }
    cursor.endEditBlock();
}

QString FileTextDocument::fileText() const
{
    // Leaves out the end of the last block, which stands for no character of the file.
    return fileText(0, m_document->characterCount() - 1);
}

QString FileTextDocument::fileText(int from, int to) const
{
    QString text;
    // Each packed line end may take one more character in the file.
    if (to > from)
        text.reserve(qsizetype(to - from) * (m_packed ? qsizetype(m_lineEnd.size()) : 1));
    for (QTextBlock block = m_document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = block.position();
        const QString line = block.text();
        const int end = start + int(line.size());
        const int a = std::max(from, start);
        const int b = std::min(to, end);
        if (b > a) {
            const QStringView piece = QStringView(line).sliced(a - start, b - a);
            if (innerBreaks(block) == 0)
                text += piece;
            else
                text += piece.toString().replace(LineSeparator, m_lineEnd);
        }
        const QTextBlock next = block.next();
        // The break sits at document position end. For "ab" and "cd" the range from 2 to 3 yields
        // just the line end, and 0 to 2 yields "ab" without it.
        if (next.isValid() && end >= from && end < to)
            text += breakBefore(next);
    }
    return text;
}

int FileTextDocument::toDocumentPosition(int filePosition, bool afterBreak) const
{
    filePosition = std::max(0, filePosition);
    int fileStart = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const int length = fileLength(block);
        const int end = block.position() + block.length() - 1;
        if (filePosition <= fileStart + length)
            return block.position() + offsetInBlock(block, filePosition - fileStart, afterBreak);
        const QTextBlock next = block.next();
        if (!next.isValid())
            return end;
        const int breakSize = int(breakBefore(next).size());
        // Only a position inside the break gets here. With "ab", CR LF, "cd", file position 3
        // gives document position 2, or 3 with afterBreak; 4 is already the start of the next
        // block.
        if (filePosition < fileStart + length + breakSize)
            return afterBreak ? next.position() : end;
        fileStart += length + breakSize;
    }
    return 0;
}

int FileTextDocument::toFilePosition(int documentPosition) const
{
    int fileStart = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        // The block is found by its length in the document, while fileStart grows by its length in
        // the file. With "ab", CR LF, "cd", document position 3 becomes file position 4.
        const int length = block.length() - 1;
        if (documentPosition <= block.position() + length)
            return fileStart + fileOffsetIn(block, std::max(0, documentPosition - block.position()));
        const QTextBlock next = block.next();
        if (!next.isValid())
            return fileStart + fileLength(block);
        fileStart += fileLength(block) + int(breakBefore(next).size());
    }
    return 0;
}

FileTextDocument::LineColumn FileTextDocument::lineColumn(int documentPosition) const
{
    if (m_breaksInLines) {
        LinePos linePos;
        Module1::GetLinePos(fileText(0, documentPosition), linePos);
        return {linePos.LineNo + 1, linePos.LineLens.at(linePos.LineNo) + 1};
    }
    // Every block break is one line end: no need to walk the text.
    const QTextBlock block = m_document->findBlock(documentPosition);
    const int offset = documentPosition - block.position();
    if (!m_packed)
        return {block.blockNumber() + 1, offset + 1};
    // Packed: the lines of the blocks above, and those ended inside this one before offset.
    int line = 1;
    // Each block above adds one line for its own break and one for each separator inside it: a
    // full block of 64 lines adds 1 + 63.
    for (QTextBlock above = m_document->begin(); above.isValid() && above != block; above = above.next())
        line += 1 + innerBreaks(above);
    const QStringView before = QStringView(block.text()).first(std::clamp(offset, 0, block.length() - 1));
    const qsizetype lineStart = before.lastIndexOf(LineSeparator) + 1;
    return {line + int(before.count(LineSeparator)), int(before.size() - lineStart) + 1};
}

void FileTextDocument::insertText(QTextCursor &cursor, QStringView text) const
{
    cursor.beginEditBlock();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        // Within an edit block contentsChange waits for the end, so the joined line is mended
        // here, before insertBreak copies its format.
        mendAbove(cursor.block());
        mendBelow(cursor.block());
    }
    qsizetype start = 0;
    // Runs between breaks go in as plain pieces and each break through insertBreak; for "a\r\nb"
    // that is "a", a break, "b". Given whole, the text would have its line ends split by Qt, which
    // knows nothing of the marks.
    for (qsizetype i = 0;; ) {
        const int n = i < text.size() ? breakLength(text, i) : 0;
        if (i < text.size() && n == 0) {
            ++i;
            continue;
        }
        if (i > start)
            cursor.insertText(text.sliced(start, i - start).toString());
        if (i == text.size())
            break;
        insertBreak(cursor);
        i += n;
        start = i;
    }
    cursor.endEditBlock();
}

void FileTextDocument::insertBreak(QTextCursor &cursor) const
{
    // Both halves of the line end as the line did; Qt would give the lower half a copy of
    // the upper's format, marks and all.
    const QString lineEnd = lineEndOf(cursor.block());
    QTextBlockFormat format = cursor.block().blockFormat();
    for (const int property : {BreakBeforeProperty, BreakAfterProperty}) {
        if (lineEnd == m_lineEnd)
            format.clearProperty(property);
        else
            format.setProperty(property, lineEnd);
    }
    cursor.insertBlock(format);
    // The cursor now stands in the lower half, so the upper one is the block before it. Its mark
    // for the break above stays, as that break did not change.
    setMark(cursor.block().previous(), BreakAfterProperty, lineEnd);
}
