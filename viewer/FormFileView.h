#pragma once

#include "CFormLayout.h"
#include "CTextFile.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <memory>

class FileTextEdit;
class QAction;
class StatusStrip;

// The viewer window: one file's text in the editable `TextMain`, the selection's line,
// column and text in the strip above it, Save, Undo, Cut, Copy and Paste.
class FormFileView : public QMainWindow
{
    Q_OBJECT

public:
    // The most characters a file may have to be loaded.
    static constexpr int MaxLength = 16000;

    explicit FormFileView(QWidget *parent = nullptr);
    ~FormFileView() override;

    // The caption; writing it loads the file (or refuses it, see Error).
    QString Path() const;
    void setPath(const QString &path);
    // true once writing Path has refused the file: too large, or not readable.
    bool Error() const;

    FileTextEdit *TextMain() const;
    // The line last printed in the status strip (empty until the selection first changes).
    QString StatusLine() const;

    // Shows the viewer owned by owner's window: in front of it, and closed with it.
    void showOwnedBy(QWidget *owner);
    // Selects length characters from the 0-based position start of the file's text.
    void selectFileRange(int start, int length);

    void mnuSave_Click();
    void mnuUndo_Click();
    void mnuCut_Click();
    void mnuCopy_Click();
    void mnuPaste_Click();
    // Replaces the selection with text and leaves the inserted text selected.
    void ReplaceSelText(const QString &text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void createMenus();
    QAction *addCommand(QMenu *menu, const char *name, const QString &caption,
                        const QKeySequence &shortcut, void (FormFileView::*command)());
    void Form_Resize();
    void ShowSelStatus();
    // Text, encoding and line ends go back as read; asks before writing UTF-8 instead.
    void writeBack();

    CFormLayout Layout;
    std::unique_ptr<CTextFile> TextFile;
    TextFormat m_format;
    bool m_Error = false;
    int LastSelStart = 0;
    QString LastSelText;
    StatusStrip *m_client = nullptr;
    FileTextEdit *m_TextMain = nullptr;
    QPointer<QWidget> m_owner;
};
