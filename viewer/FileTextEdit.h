#pragma once

#include "FileTextDocument.h"

#include <QKeySequence>
#include <QList>
#include <QPlainTextEdit>

// The viewer's text box: a plain text editor that keeps the file's line ends (see
// FileTextDocument) through typing, pasting, dropping and undo. Lines wrap at its width;
// it has a vertical scroll bar only.
class FileTextEdit : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit FileTextEdit(QWidget *parent = nullptr);

    FileTextDocument &lines();
    const FileTextDocument &lines() const;

    // Replaces the text and clears the undo stack; the caret goes to the start.
    void setFileText(QString text, const QString &dominantLineEnd);
    QString fileText() const;
    QString selectedFileText() const;

    // Replaces the selection with text (one undo step) and leaves the inserted text selected.
    void replaceSelection(QStringView text);
    // Selects from the 0-based file position start, length file characters.
    void selectFileRange(int start, int length);

    // Key sequences left to the window's actions instead of the editor's own handling.
    void setYieldedShortcuts(const QList<QKeySequence> &sequences);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    QMimeData *createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData *source) override;

private:
    FileTextDocument m_lines;
    QList<QKeySequence> m_yielded;
};
