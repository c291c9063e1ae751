#include "FileTextDocument.h"

#include "LinePos.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The block format property holding the line end that precedes the block in the file.
constexpr int LineEndProperty = QTextFormat::UserProperty + 0x4b54;

} // namespace

FileTextDocument::FileTextDocument(QTextDocument *document)
    : m_document(document)
{
}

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

void FileTextDocument::setFileText(const QString &text, const QString &dominantLineEnd)
{
    m_lineEnd = dominantLineEnd;
    m_breaksInLines = false;
    m_document->setPlainText(text);

    // Marking the breaks is part of loading, not an edit to undo.
    const bool undo = m_document->isUndoRedoEnabled();
    m_document->setUndoRedoEnabled(false);
    QTextBlock block = m_document->begin();
    for (qsizetype i = 0; i < text.size();) {
        const int n = breakLength(text, i);
        if (n == 0) {
            ++i;
            continue;
        }
        block = block.next();
        const QStringView lineEnd = QStringView(text).sliced(i, n);
        if (n == 1 && lineEnd[0] != u'\n' && lineEnd[0] != u'\r')
            m_breaksInLines = true;
        if (lineEnd != m_lineEnd) {
            QTextBlockFormat format = block.blockFormat();
            format.setProperty(LineEndProperty, lineEnd.toString());
            QTextCursor(block).setBlockFormat(format);
        }
        i += n;
    }
    m_document->setUndoRedoEnabled(undo);
}

QString FileTextDocument::dominantLineEnd() const
{
    return m_lineEnd;
}

void FileTextDocument::setDominantLineEnd(const QString &lineEnd)
{
    m_lineEnd = lineEnd;
}

QString FileTextDocument::breakBefore(const QTextBlock &block) const
{
    const QVariant mark = block.blockFormat().property(LineEndProperty);
    return mark.isValid() ? mark.toString() : m_lineEnd;
}

QString FileTextDocument::fileText() const
{
    return fileText(0, m_document->characterCount() - 1);
}

QString FileTextDocument::fileText(int from, int to) const
{
    QString text;
    for (QTextBlock block = m_document->findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        const int start = block.position();
        const QString line = block.text();
        const int end = start + int(line.size());
        const int a = std::max(from, start);
        const int b = std::min(to, end);
        if (b > a)
            text += QStringView(line).sliced(a - start, b - a);
        const QTextBlock next = block.next();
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
        const int length = block.length() - 1;
        if (filePosition <= fileStart + length)
            return block.position() + filePosition - fileStart;
        const QTextBlock next = block.next();
        if (!next.isValid())
            return block.position() + length;
        const int breakSize = int(breakBefore(next).size());
        if (filePosition < fileStart + length + breakSize)
            return afterBreak ? next.position() : block.position() + length;
        fileStart += length + breakSize;
    }
    return 0;
}

int FileTextDocument::toFilePosition(int documentPosition) const
{
    int fileStart = 0;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        const int length = block.length() - 1;
        if (documentPosition <= block.position() + length)
            return fileStart + std::max(0, documentPosition - block.position());
        const QTextBlock next = block.next();
        if (!next.isValid())
            return fileStart + length;
        fileStart += length + int(breakBefore(next).size());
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
    return {block.blockNumber() + 1, documentPosition - block.position() + 1};
}

void FileTextDocument::insertText(QTextCursor &cursor, QStringView text) const
{
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    qsizetype start = 0;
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
    // A new break is of the dominant kind (no mark). Qt would copy the current block's
    // format, and with it the mark of a break that is not the new one.
    QTextBlockFormat format = cursor.block().blockFormat();
    format.clearProperty(LineEndProperty);
    const QTextBlock next = cursor.block().next();
    if (cursor.atBlockEnd() && next.isValid()) {
        // Ending a line: the line keeps its own end, which moves to the new break.
        QTextBlockFormat nextFormat = next.blockFormat();
        const QVariant mark = nextFormat.property(LineEndProperty);
        if (mark.isValid()) {
            format.setProperty(LineEndProperty, mark);
            nextFormat.clearProperty(LineEndProperty);
            QTextCursor(next).setBlockFormat(nextFormat);
        }
    }
    cursor.insertBlock(format);
}
