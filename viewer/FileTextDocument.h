#pragma once

#include <QString>
#include <QStringView>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// A file's text held in a QTextDocument without losing its line ends.
//
// The document turns every line end (CR LF, LF, CR, and the characters U+2029, U+FDD0 and
// U+FDD1, which Qt also takes as paragraph breaks) into one block break. The break that
// precedes a block is remembered in that block's format; a block without the mark follows
// the file's dominant line end (also every line end typed or pasted). Qt moves, drops and
// restores block formats together with their breaks on edits, undo and redo, so the mark
// travels with its break. Text therefore goes back exactly as read.
//
// Positions: file positions count the characters of the file's text (CR LF is two);
// document positions count one per break.
class FileTextDocument
{
public:
    explicit FileTextDocument(QTextDocument *document);

    // Replaces the document's content with text; clears the undo stack.
    void setFileText(const QString &text, const QString &dominantLineEnd);
    QString dominantLineEnd() const;
    void setDominantLineEnd(const QString &lineEnd);

    QString fileText() const;
    // The file form of the document range [from, to) (document positions).
    QString fileText(int from, int to) const;

    // The document position of a 0-based file position; one that falls inside a CR LF pair
    // goes to the break's start, or past the break with afterBreak. Clamped to the text.
    int toDocumentPosition(int filePosition, bool afterBreak = false) const;
    int toFilePosition(int documentPosition) const;

    // The 1-based line and column of a document position in the file's text, lines ended
    // by CR LF, LF and CR as the search counts them.
    struct LineColumn
    {
        int line;
        int column;
    };
    LineColumn lineColumn(int documentPosition) const;

    // Replaces the cursor's selection with text through the cursor (one undo step); its
    // line ends become block breaks of the dominant kind. A break inserted at the end of a
    // line leaves that line its own end; the new line takes the dominant one.
    void insertText(QTextCursor &cursor, QStringView text) const;

    // The characters that end a line in a document: "\r\n" counts as one break.
    static bool isBreakCharacter(QChar c);
    // Length of the break that starts at text[i] (0 when none).
    static int breakLength(QStringView text, qsizetype i);

private:
    QString breakBefore(const QTextBlock &block) const;
    void insertBreak(QTextCursor &cursor) const;

    QTextDocument *m_document;
    QString m_lineEnd = QStringLiteral("\n");
    // The file had a U+2029, U+FDD0 or U+FDD1: a block break that ends no line.
    bool m_breaksInLines = false;
};
