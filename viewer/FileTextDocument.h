#pragma once

#include <QString>
#include <QStringView>

class QTextBlock;
class QTextCursor;
class QTextDocument;

// A file's text held in a QTextDocument without losing its line ends.
//
// The document turns every line end (CR LF, LF, CR, and the characters U+2029, U+FDD0 and
// U+FDD1, which Qt also takes as paragraph breaks) into one block break. Each break is
// remembered twice, in the formats of both blocks it joins: the block above holds it as the
// end of its line, the block below as the break before it; a block without a mark follows the
// file's dominant line end. When a break is removed, Qt keeps the format of one of the two
// blocks it joins and which one depends on the edit (the lower one when the upper line was
// emptied first), so one side of the joined line may carry a stale mark; the block beyond that
// side was not touched and still holds the true one, and every change is mended from it in
// the same undo step. Undo and redo restore formats with their breaks. A break typed or
// pasted takes the end of the line it is typed into (on the last line, which has no end,
// the end of the line above). Text therefore goes back exactly as read.
//
// Positions: file positions count the characters of the file's text (CR LF is two);
// document positions count one per break.
//
// A long text (above packedAbove() characters) is held with up to PackedLines lines in one
// block: the document's cost grows with its blocks (some microseconds each when it is filled),
// its layout's with a block's length. Inside such a block a line ends with U+2028 (LINE
// SEPARATOR, which the editor draws as a line break), standing for the file's dominant line
// end; a line with another end ends its block. A text that holds a U+2028 of its own is not
// packed.
class FileTextDocument
{
public:
    explicit FileTextDocument(QTextDocument *document);

    // Lines and characters at most in a packed block.
    static constexpr int PackedLines = 64;
    static constexpr int PackedCharacters = 4096;
    // Texts longer than this are packed (1 Mi characters unless changed).
    static qsizetype packedAbove();
    static void setPackedAbove(qsizetype characters);

    // Replaces the document's content with text; clears the undo stack. Given the only
    // reference to text (moved in), a packed text's original is released before the
    // document fills.
    void setFileText(QString text, const QString &dominantLineEnd);
    QString dominantLineEnd() const;
    // The most characters of one line in the text last set.
    qsizetype longestLine() const;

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

    // Replaces the cursor's selection with text through the cursor (one undo step); each of
    // its line ends becomes a break with the end of the line it is inserted into.
    void insertText(QTextCursor &cursor, QStringView text) const;

    // The characters that end a line in a document: "\r\n" counts as one break.
    static bool isBreakCharacter(QChar c);
    // Length of the break that starts at text[i] (0 when none).
    static int breakLength(QStringView text, qsizetype i);

private:
    QString breakBefore(const QTextBlock &block) const;
    QString breakAfter(const QTextBlock &block) const;
    // The end of block's line as the untouched lines around it tell it.
    QString lineEndOf(const QTextBlock &block) const;
    void setMark(const QTextBlock &block, int property, const QString &lineEnd) const;
    // Give block the mark its untouched neighbour above (below) holds for their break.
    void mendAbove(const QTextBlock &block) const;
    void mendBelow(const QTextBlock &block) const;
    // After a change of the blocks first to last: edges from their neighbours, breaks between
    // them that their two blocks tell differently (new ones) from the line's end.
    bool needsMending(const QTextBlock &first, const QTextBlock &last) const;
    void mendChange(int position, int added);
    void insertBreak(QTextCursor &cursor) const;
    // The lines ended inside a block (its U+2028 characters), kept in its user state.
    int innerBreaks(const QTextBlock &block) const;
    void countInnerBreaks(QTextBlock from, const QTextBlock &to) const;
    // The block's length in the file's text, its own break excluded.
    int fileLength(const QTextBlock &block) const;
    // The file length of the first offset characters of block, and the inverse.
    int fileOffsetIn(const QTextBlock &block, int offset) const;
    int offsetInBlock(const QTextBlock &block, int fileOffset, bool afterBreak) const;
    // The lines of text packed into blocks of up to PackedLines, breaks of the dominant line
    // end inside a block written as U+2028.
    QString packed(const QString &text);

    QTextDocument *m_document;
    QString m_lineEnd = QStringLiteral("\n");
    bool m_loading = false;
    // The file had a U+2029, U+FDD0 or U+FDD1: a block break that ends no line.
    bool m_breaksInLines = false;
    // Blocks hold several lines (U+2028 inside them).
    bool m_packed = false;
    qsizetype m_longestLine = 0;
};
