#include "FileTextEdit.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextLayout>
#include <QTextCursor>

namespace {

// Longer lines are broken anywhere, not at word boundaries (the default limit of a file's
// length keeps every line shorter).
constexpr qsizetype LongLine = 16000;

} // namespace

FileTextEdit::FileTextEdit(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_lines(document())
{
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

FileTextDocument &FileTextEdit::lines()
{
    return m_lines;
}

const FileTextDocument &FileTextEdit::lines() const
{
    return m_lines;
}

void FileTextEdit::setFileText(QString text, const QString &dominantLineEnd)
{
    m_lines.setFileText(std::move(text), dominantLineEnd);
    // Breaking a line at word boundaries takes time that grows with the square of a word that
    // is longer than the width (a minute for a line of 3 million characters without a space);
    // breaking anywhere grows with the line. Lines that long open only under a raised limit.
    setWordWrapMode(m_lines.longestLine() > LongLine ? QTextOption::WrapAnywhere
                                                     : QTextOption::WrapAtWordBoundaryOrAnywhere);
    moveCursor(QTextCursor::Start);
    verticalScrollBar()->setValue(0);
}

QString FileTextEdit::fileText() const
{
    return m_lines.fileText();
}

QString FileTextEdit::selectedFileText() const
{
    const QTextCursor cursor = textCursor();
    return m_lines.fileText(cursor.selectionStart(), cursor.selectionEnd());
}

void FileTextEdit::replaceSelection(QStringView text)
{
    QTextCursor cursor = textCursor();
    const int start = cursor.selectionStart();
    m_lines.insertText(cursor, text);
    const int end = cursor.position();
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void FileTextEdit::selectFileRange(int start, int length)
{
    QTextCursor cursor = textCursor();
    cursor.setPosition(m_lines.toDocumentPosition(start));
    cursor.setPosition(m_lines.toDocumentPosition(start + std::max(0, length), true),
                       QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void FileTextEdit::setYieldedShortcuts(const QList<QKeySequence> &sequences)
{
    m_yielded = sequences;
}

bool FileTextEdit::event(QEvent *event)
{
    // The editor claims Ctrl+Z, Ctrl+X, ... for itself; leaving the override unaccepted
    // lets the shortcut reach the window's menu action.
    if (event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (m_yielded.contains(QKeySequence(key->keyCombination()))) {
            event->ignore();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void FileTextEdit::resizeEvent(QResizeEvent *event)
{
    // A new width lays the text out anew, and the editor then takes its scroll position as a
    // count of lines in which every block not laid out counts one: the lines above the view
    // that were laid out would move it down by what they held beyond one (with lines packed
    // into blocks, by dozens of lines a block). The line at the top stays at the top.
    const int topPosition = cursorForPosition(QPoint(0, 0)).position();
    QPlainTextEdit::resizeEvent(event);
    const QTextBlock block = document()->findBlock(topPosition);
    if (!block.isValid())
        return;
    // The block's lines at the new width.
    document()->documentLayout()->blockBoundingRect(block);
    const QTextLayout *layout = block.layout();
    const int line = layout && layout->lineCount() > 0
        ? layout->lineForTextPosition(topPosition - block.position()).lineNumber()
        : 0;
    verticalScrollBar()->setValue(block.firstLineNumber() + std::max(0, line));
}

void FileTextEdit::keyPressEvent(QKeyEvent *event)
{
    // Enter (with Shift too, which Qt would turn into U+2028) ends a line of the file.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !isReadOnly()) {
        QTextCursor cursor = textCursor();
        m_lines.insertText(cursor, u"\n");
        setTextCursor(cursor);
        ensureCursorVisible();
        event->accept();
        return;
    }
    // A single Backspace or Delete across a break is no edit block of Qt's; the mending of
    // its line ends (FileTextDocument) joins the previous one, so make it one.
    const QTextCursor cursor = textCursor();
    const bool joinsLines = !cursor.hasSelection()
        && ((event->key() == Qt::Key_Backspace && cursor.atBlockStart())
            || (event->matches(QKeySequence::Delete) && cursor.atBlockEnd()));
    if (!joinsLines) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    // Done here rather than by the editor inside an edit block: the editor looks up the caret's
    // line in a layout that the open edit block has not updated yet, which fails for a block of
    // several lines.
    QTextCursor edit = textCursor();
    edit.beginEditBlock();
    if (event->key() == Qt::Key_Backspace)
        edit.deletePreviousChar();
    else
        edit.deleteChar();
    edit.endEditBlock();
    setTextCursor(edit);
    ensureCursorVisible();
    event->accept();
}

QMimeData *FileTextEdit::createMimeDataFromSelection() const
{
    auto *data = new QMimeData;
    data->setText(selectedFileText());
    return data;
}

void FileTextEdit::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText())
        return;
    QTextCursor cursor = textCursor();
    m_lines.insertText(cursor, source->text());
    setTextCursor(cursor);
    ensureCursorVisible();
}
