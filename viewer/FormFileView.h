#pragma once

#include "CFormLayout.h"
#include "CTextFile.h"
#include "FileStamp.h"
#include "FileTextDocument.h"
#include "ViewerLimit.h"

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
    // The most characters a file may have to be loaded, unless KTR_VIEWER_LIMIT says
    // otherwise (ViewerLimit), and the most bytes that can hold them.
    static constexpr int MaxLength = int(ViewerLimit::DefaultCharacters);
    static constexpr qint64 MaxFileBytes = ViewerLimit::fileBytes(MaxLength);

    explicit FormFileView(QWidget *parent = nullptr);
    ~FormFileView() override;

    // The caption (the path; the shown caption adds a mark while there are unsaved edits);
    // writing it loads the file (or refuses it, see Error).
    QString Path() const;
    void setPath(const QString &path);
    // true once writing Path has refused the file: too large, or not readable.
    bool Error() const;
    // The 1-based character position of the hit this viewer is opened for, set before Path:
    // a file too large for the viewer goes to the user's editor at that place.
    void setOpeningHit(int hitPosition);

    FileTextEdit *TextMain() const;
    // The line last printed in the status strip (empty until the selection first changes),
    // with the whole of a selection of which the strip was given only the beginning.
    QString StatusLine() const;

    // Shows the viewer owned by owner's window, not modal: in front of it, minimised with it,
    // and closed with it (asking first about unsaved edits).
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
    // Unsaved edits are not dropped without a question: Yes saves, No drops, Cancel keeps
    // the viewer open.
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Loaded { Shown, TooLarge, Unreadable };

    void createMenus();
    void ensureTextFile();
    // Reads the file of TextFile's path into text, within the size check.
    Loaded load(QString &text);
    QAction *addCommand(QMenu *menu, const char *name, const QString &caption,
                        const QKeySequence &shortcut, void (FormFileView::*command)());
    void Form_Resize();
    void ShowSelStatus();
    // Asks what becomes of unsaved edits before the viewer goes; false: it stays.
    bool settleEdits();
    // Text, encoding and line ends go back as read; asks before writing UTF-8 instead, and
    // before overwriting a file changed on disk since it was read. true once written.
    bool writeBack();
    bool mayOverwrite() const;
    // Asks whether a text the file's encoding cannot hold is saved as UTF-8; an encoding that
    // was only guessed takes a second confirmation.
    bool mayWriteUtf8() const;

    CFormLayout Layout;
    std::unique_ptr<CTextFile> TextFile;
    TextFormat m_format;
    // The file as it was when read or last written.
    FileStamp m_stamp;
    QString m_caption;
    bool m_Error = false;
    int m_openingHit = 1;
    int LastSelStart = 0;
    QString LastSelText;
    // The selection (document positions) and document revision the status line was last
    // looked at for.
    struct SelectionKey
    {
        int start = -1;
        int end = -1;
        int revision = -1;
        bool operator==(const SelectionKey &) const = default;
    };
    SelectionKey m_lastSelection;
    // The most characters of a selection printed in the strip; m_statusCut: the last
    // selection was longer, printed with its line and column m_statusAt.
    static constexpr int ShownSelection = 1 << 14;
    bool m_statusCut = false;
    FileTextDocument::LineColumn m_statusAt{1, 1};
    StatusStrip *m_client = nullptr;
    FileTextEdit *m_TextMain = nullptr;
    QPointer<QWidget> m_owner;
};
