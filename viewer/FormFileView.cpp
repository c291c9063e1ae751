#include "FormFileView.h"

#include "FileTextEdit.h"
#include "LargeFileOffer.h"
#include "SelStatusLine.h"
#include "StatusStrip.h"

#include "Messages.h"
#include "NativePath.h"
#include "TextFileIo.h"
#include "Twips.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <cmath>

namespace {

// The client area's size at creation and the text box's place there before the first resize.
constexpr int ClientWidth = 4680;
constexpr int ClientHeight = 3195;
constexpr int TextLeft = 240, TextTop = 435, TextWidth = 4245, TextHeight = 2535;

// An owned window stays in front of its owner and is minimised with it. Windows does that for
// any window with an owner. X11 window managers do it by WM_TRANSIENT_FOR, which Qt sets for
// windows of the dialog type only: there the viewer is one, its hints keeping the ordinary
// frame with minimise and maximise buttons. Neither makes it modal.
#ifdef Q_OS_WIN
constexpr Qt::WindowFlags OwnedWindowFlags = Qt::Window;
#else
constexpr Qt::WindowFlags OwnedWindowFlags = Qt::Dialog | Qt::WindowTitleHint
    | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
#endif

} // namespace

FormFileView::FormFileView(QWidget *parent)
    : QMainWindow(parent)
    , m_client(new StatusStrip(this))
    , m_TextMain(new FileTextEdit(m_client))
{
    setAttribute(Qt::WA_DeleteOnClose);
    setCentralWidget(m_client);
    m_TextMain->setObjectName(QStringLiteral("TextMain"));
    m_TextMain->setGeometry(Twips::toPixelsX(this, TextLeft), Twips::toPixelsY(this, TextTop),
                            Twips::toPixelsX(this, TextWidth), Twips::toPixelsY(this, TextHeight));
    m_TextMain->setFocus();
    createMenus();
    resize(Twips::toPixelsX(this, ClientWidth),
           Twips::toPixelsY(this, ClientHeight) + menuBar()->sizeHint().height());

    Layout.SetForm(m_client);
    connect(m_client, &StatusStrip::resized, this, &FormFileView::Form_Resize);
    connect(m_TextMain, &FileTextEdit::selectionChanged, this, &FormFileView::ShowSelStatus);
    connect(m_TextMain, &FileTextEdit::cursorPositionChanged, this, &FormFileView::ShowSelStatus);
    connect(m_TextMain->document(), &QTextDocument::modificationChanged, this,
            &FormFileView::setWindowModified);
}

FormFileView::~FormFileView() = default;

void FormFileView::createMenus()
{
    QMenu *mnuFile = menuBar()->addMenu(tr("&File"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    addCommand(mnuFile, "mnuSave", tr("&Save"), QKeySequence(), &FormFileView::mnuSave_Click);

    QMenu *mnuEdit = menuBar()->addMenu(tr("&Edit"));
    mnuEdit->setObjectName(QStringLiteral("mnuEdit"));
    const QList<QKeySequence> shortcuts{QKeySequence(Qt::CTRL | Qt::Key_Z),
                                        QKeySequence(Qt::CTRL | Qt::Key_X),
                                        QKeySequence(Qt::CTRL | Qt::Key_C),
                                        QKeySequence(Qt::CTRL | Qt::Key_V)};
    addCommand(mnuEdit, "mnuUndo", tr("&Undo"), shortcuts[0], &FormFileView::mnuUndo_Click);
    mnuEdit->addSeparator()->setObjectName(QStringLiteral("mnuEditHR01"));
    addCommand(mnuEdit, "mnuCut", tr("&Cut"), shortcuts[1], &FormFileView::mnuCut_Click);
    addCommand(mnuEdit, "mnuCopy", tr("&Copy"), shortcuts[2], &FormFileView::mnuCopy_Click);
    addCommand(mnuEdit, "mnuPaste", tr("&Paste"), shortcuts[3], &FormFileView::mnuPaste_Click);
    // The keys run the viewer's own commands, not the text box's built-in ones.
    m_TextMain->setYieldedShortcuts(shortcuts);
}

QAction *FormFileView::addCommand(QMenu *menu, const char *name, const QString &caption,
                                  const QKeySequence &shortcut, void (FormFileView::*command)())
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(shortcut);
    connect(action, &QAction::triggered, this, command);
    return action;
}

QString FormFileView::Path() const
{
    return m_caption;
}

void FormFileView::setPath(const QString &path)
{
    m_caption = NativePath::display(path);
    // Qt shows "[*]" as the unsaved-edits mark; a "[*]" of the path itself is doubled to stay.
    setWindowTitle(QString(m_caption).replace(u"[*]"_qs, u"[*][*]"_qs) + u"[*]"_qs);
    ensureTextFile();
    TextFile->setPath(path);
    // Before the read: a change while reading shows as one at Save.
    m_stamp = FileStamp::of(path);
    QString text;
    const Loaded loaded = load(text);
    // Showing (and later saving) an empty text for a file that could not be read would
    // wipe it on Save: such a file is refused.
    if (loaded == Loaded::Unreadable) {
        Messages::inform(tr("A file cannot be read."));
        m_Error = true;
        return;
    }
    if (loaded == Loaded::TooLarge) {
        LargeFileOffer::offer(path, m_openingHit);
        m_Error = true;
        return;
    }
    m_format = TextFile->format();
    {
        // Loading is no change of the selection: the strip stays empty until the first one.
        const QSignalBlocker quiet(m_TextMain);
        m_TextMain->setFileText(std::move(text), m_format.lineEnd);
    }
    m_TextMain->document()->setModified(false);
    LastSelStart = 0;
    LastSelText.clear();
    m_lastSelection = SelectionKey{};
    m_statusCut = false;
    m_client->setText(QString());
}

void FormFileView::ensureTextFile()
{
    if (TextFile)
        return;
    TextFile = std::make_unique<CTextFile>();
    // Save writes the spans the user did not edit as the bytes they were read from.
    TextFile->setKeepSnapshot(true);
}

FormFileView::Loaded FormFileView::load(QString &text)
{
    // Checked by size first, so that no file is ever read whole only to be refused: a file
    // that cannot hold the limit's characters in any encoding is too large unread. A regular
    // file that tells a size within that is read once, by ReadText (for the text and the
    // snapshot Save needs); one that tells none (/proc) or more is read bounded first, which
    // also stops one that grows while it is read.
    const qint64 maxLength = ViewerLimit::characters();
    const qint64 maxBytes = ViewerLimit::fileBytes(maxLength);
    const QFileInfo info(TextFile->Path());
    if (!info.isFile() || info.size() <= 0 || info.size() > maxBytes) {
        QByteArray bytes;
        switch (TextFileIo::readRegularFile(TextFile->Path(), bytes, maxBytes)) {
        case TextFileIo::ReadResult::TooLarge:
            return Loaded::TooLarge;
        case TextFileIo::ReadResult::Failed:
            return Loaded::Unreadable;
        case TextFileIo::ReadResult::Read:
            break;
        }
    }
    // The snapshot costs a byte offset per character. UTF-8 writes every character it read
    // as the bytes it came from (bytes that did not decode as themselves), so a large UTF-8
    // file saves byte for byte without one; any other encoding is read again with it.
    const bool large = info.size() > FileTextDocument::packedAbove();
    TextFile->setKeepSnapshot(!large);
    if (!TextFile->ReadText(text))
        return Loaded::Unreadable;
    if (large && TextFile->format().encoding != "UTF-8") {
        TextFile->setKeepSnapshot(true);
        if (!TextFile->ReadText(text))
            return Loaded::Unreadable;
    }
    return text.size() > maxLength ? Loaded::TooLarge : Loaded::Shown;
}

bool FormFileView::Error() const
{
    return m_Error;
}

void FormFileView::setOpeningHit(int hitPosition)
{
    m_openingHit = hitPosition;
}

FileTextEdit *FormFileView::TextMain() const
{
    return m_TextMain;
}

QString FormFileView::StatusLine() const
{
    if (!m_statusCut)
        return m_client->text();
    return SelStatusLine::format(m_statusAt.line, m_statusAt.column,
                                 m_TextMain->lines().fileText(m_lastSelection.start, m_lastSelection.end));
}

void FormFileView::showOwnedBy(QWidget *owner)
{
    if (owner) {
        m_owner = owner->window();
        setParent(m_owner, OwnedWindowFlags);
        m_owner->installEventFilter(this);
    }
    show();
    activateWindow();
    m_TextMain->setFocus();
}

void FormFileView::selectFileRange(int start, int length)
{
    m_TextMain->selectFileRange(start, length);
    // The hit stands in the middle of the view, with its lines around it.
    m_TextMain->centerCursor();
}

bool FormFileView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_owner && event->type() == QEvent::Close && isWindowModified()) {
        // Settled before the owner goes: Cancel keeps the owner open too, and so this viewer
        // owned. Answered, the viewer closes now, whatever the owner's other viewers answer.
        if (!settleEdits()) {
            event->ignore();
            return true;
        }
        close();
        return QMainWindow::eventFilter(watched, event);
    }
    // The owner may still refuse to close; look once its close handling is over.
    if (watched == m_owner && event->type() == QEvent::Close) {
        QTimer::singleShot(0, this, [this] {
            if (!m_owner || !m_owner->isVisible())
                close();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void FormFileView::closeEvent(QCloseEvent *event)
{
    if (settleEdits())
        event->accept();
    else
        event->ignore();
}

bool FormFileView::settleEdits()
{
    if (!isWindowModified())
        return true;
    raise();
    activateWindow();
    switch (Messages::askWithCancel(m_caption + u"\r\n"_qs
                                    + tr("This Text has been changed. May I save it?"))) {
    case Messages::Answer::Yes:
        return writeBack();
    case Messages::Answer::No:
        m_TextMain->document()->setModified(false);
        return true;
    default:
        return false;
    }
}

void FormFileView::Form_Resize()
{
    // The strip above the text box is exactly one line of text high.
    const int lineHeight = int(std::lround(Twips::fromPixelsY(this, fontMetrics().height())));
    Layout.SetControl(m_TextMain);
    Layout.Anchor(lineHeight, 0, 0, 0);
}

void FormFileView::ShowSelStatus()
{
    const QTextCursor cursor = m_TextMain->textCursor();
    const int start = cursor.selectionStart();
    // Both signals of one change arrive here: the same range of an unchanged document shows
    // the same line, without building its text again (all of a large file's, when selected).
    const SelectionKey key{start, cursor.selectionEnd(), m_TextMain->document()->revision()};
    if (key == m_lastSelection)
        return;
    m_lastSelection = key;
    // A longer selection is printed with its beginning: the strip draws no more, and its whole
    // text would be built anew at every step of a drag over a large file. StatusLine() tells
    // the whole line.
    const bool whole = key.end - start <= ShownSelection;
    const QString selected = m_TextMain->lines().fileText(start, whole ? key.end : start + ShownSelection);
    if (selected == LastSelText && start == LastSelStart && whole == !m_statusCut)
        return;
    // Line and column count in the file's text, as the search reported them.
    const FileTextDocument::LineColumn at = m_TextMain->lines().lineColumn(start);
    m_client->setText(SelStatusLine::format(at.line, at.column, selected));
    m_statusCut = !whole;
    m_statusAt = at;
    LastSelStart = start;
    LastSelText = selected;
}

void FormFileView::mnuSave_Click()
{
    if (!Messages::ask(tr("May I save this Text?")))
        return;
    writeBack();
}

bool FormFileView::writeBack()
{
    ensureTextFile();
    if (!mayOverwrite())
        return false;
    const QString text = m_TextMain->fileText();
    CTextFile::WriteStatus status = TextFile->write(text, m_format);
    if (status == CTextFile::WriteStatus::Unencodable) {
        if (!mayWriteUtf8())
            return false;
        TextFormat utf8 = m_format;
        utf8.encoding = QByteArrayLiteral("UTF-8");
        utf8.guessed = false;
        status = TextFile->write(text, utf8);
        if (status == CTextFile::WriteStatus::Written)
            m_format = utf8;
    }
    if (status == CTextFile::WriteStatus::Written) {
        m_TextMain->document()->setModified(false);
        m_stamp = FileStamp::of(TextFile->Path());
    }
    if (status != CTextFile::WriteStatus::Written)
        Messages::inform(tr("A file cannot be saved.")
                         + (TextFile->lastWriteReason().isEmpty() ? QString() : QStringLiteral("\r\n") + TextFile->lastWriteReason()));
    return status == CTextFile::WriteStatus::Written;
}

bool FormFileView::mayOverwrite() const
{
    // Another program, or another viewer of this file, may have written it since. A file
    // that is gone is not overwritten: the write says what it finds.
    const FileStamp now = FileStamp::of(TextFile->Path());
    if (now.isEmpty() || now == m_stamp)
        return true;
    return Messages::ask(tr("The file was changed on disk after it was read.") + u"\r\n"_qs
                         + tr("Does this Text overwrite those changes?"));
}

bool FormFileView::mayWriteUtf8() const
{
    const QString encoding = QString::fromLatin1(m_format.encoding);
    const QString question =
        tr("The text has characters that %1 cannot hold. Is it saved as UTF-8?").arg(encoding);
    if (!m_format.guessed)
        return Messages::ask(question);
    // A guess may have misread the file: its text written as UTF-8 would make the misread
    // characters wrong for good, so that takes a second, explicit Yes.
    return Messages::ask(question + QStringLiteral("\r\n")
                         + tr("The file's encoding %1 was only a guess. If it is wrong, saving as "
                              "UTF-8 turns every misread character into a wrong one for good.")
                               .arg(encoding))
        && Messages::ask(tr("Characters misread as %1 cannot be restored once the file is UTF-8. "
                            "Is it really saved as UTF-8?")
                             .arg(encoding));
}

void FormFileView::mnuUndo_Click()
{
    Layout.SetControl(m_TextMain);
    Layout.Undo();
}

void FormFileView::mnuCopy_Click()
{
    const QString selected = m_TextMain->selectedFileText();
    if (selected.isEmpty())
        return;
    QGuiApplication::clipboard()->setText(selected);
}

void FormFileView::mnuCut_Click()
{
    mnuCopy_Click();
    if (m_TextMain->textCursor().hasSelection())
        ReplaceSelText(QString());
}

void FormFileView::mnuPaste_Click()
{
    ReplaceSelText(QGuiApplication::clipboard()->text());
}

void FormFileView::ReplaceSelText(const QString &text)
{
    m_TextMain->replaceSelection(text);
}
