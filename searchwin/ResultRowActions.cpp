/*
 * Turns mouse and key events on the result list and the path list into a row menu or a direct
 * action. An event filter on both lists and their viewports works out a row and hands it to a
 * freshly built menu, whose actions read the shared results when they are triggered. Alongside
 * runs the skipped-entries indicator: the end of a search sets it and a flag, clearing the results
 * resets both, and that flag also governs repositioning on resize and the menu's skipped item.
 * Failures in opening or exporting end in a message.
 */
#include "ResultRowActions.h"

#include "EditorCommand.h"
#include "EnterKey.h"
#include "Messages.h"
#include "ResultExport.h"
#include "ResultList.h"
#include "ShellOpen.h"
#include "SkippedEntries.h"
#include "SkippedReport.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include <algorithm>

namespace {

const QString exportFilters = QStringLiteral("Text (*.txt);;CSV (*.csv);;JSON Lines (*.jsonl)");

// A function-local static is built on first use, so the chooser can be set however early. It is
// returned by reference because the setter assigns through it.
ResultRowActions::SaveFileChooser &saveFileChooser()
{
    static ResultRowActions::SaveFileChooser chooser;
    return chooser;
}

// The extension a filter names ("CSV (*.csv)" gives "csv"), or empty.
QString extensionOf(const QString &filter)
{
    // The closing bracket must follow the extension directly, so a filter with several patterns,
    // such as "(*.a *.b)", does not match and gives an empty string.
    static const QRegularExpression pattern(QStringLiteral("\\(\\*\\.([^)\\s]+)\\)"));
    const QRegularExpressionMatch match = pattern.match(filter);
    return match.hasMatch() ? match.captured(1) : QString();
}

// An empty result means that nothing was chosen. An installed chooser replaces the dialog entirely
// and must fill in the filter itself.
QString chooseSaveFile(QWidget *parent, QString *selectedFilter)
{
    if (saveFileChooser())
        return saveFileChooser()(parent, selectedFilter);
    QFileDialog dialog(parent, QStringLiteral("Export all results"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(exportFilters);
    // A name typed without an extension gets the chosen format's before the dialog asks
    // whether to replace a file.
    dialog.setDefaultSuffix(extensionOf(dialog.selectedNameFilter()));
    // The suffix has to follow the filter: without this, a bare name typed after switching from
    // Text to CSV would still get "txt". The reference capture is sound because the connection
    // ends with the dialog.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString &filter) { dialog.setDefaultSuffix(extensionOf(filter)); });
    // The caller's filter is written only after acceptance, so a cancelled dialog leaves it as it
    // was.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    *selectedFilter = dialog.selectedNameFilter();
    return dialog.selectedFiles().constFirst();
}

// The name ends in the extension of one of the export formats.
bool namesAFormat(const QString &fileName)
{
    for (const QString &known : {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".jsonl")}) {
        // The dot is part of the comparison and case is ignored: "A.CSV" counts, "mycsv" does not.
        if (fileName.endsWith(known, Qt::CaseInsensitive))
            return true;
    }
    return false;
}

bool isMenuKey(const QKeyEvent &key)
{
    // Compared for equality, so Shift+F10 with a further modifier such as Ctrl is not taken.
    return key.key() == Qt::Key_F10 && key.modifiers() == Qt::ShiftModifier;
}

} // namespace

ResultRowActions::ResultRowActions(QWidget &window, QListView &list, QListView &pathList, const ResultList &results,
                                   std::function<void()> openRow, std::function<const SkippedEntries &()> skipped)
    : QObject(&window),
      m_window(window),
      m_list(list),
      m_pathList(pathList),
      m_listViewport(list.viewport()),
      m_pathListViewport(pathList.viewport()),
      m_results(results),
      m_openRow(std::move(openRow)),
      m_skipped(std::move(skipped))
{
    // Both levels are watched because a scroll area gets its mouse events on the viewport and its
    // key events on the list itself.
    for (QWidget *watched : {static_cast<QWidget *>(&m_list), m_listViewport, static_cast<QWidget *>(&m_pathList),
                             m_pathListViewport})
        watched->installEventFilter(this);

    // A child of the list rather than of its viewport, so its position is in the same coordinates
    // as the viewport's geometry, which placeIndicator uses.
    m_indicator = new QToolButton(&m_list);
    m_indicator->setObjectName(QStringLiteral("SkippedIndicator"));
    // A click on the indicator must not take the keyboard focus from the list.
    m_indicator->setFocusPolicy(Qt::NoFocus);
    m_indicator->setCursor(Qt::PointingHandCursor);
    m_indicator->setStyleSheet(QStringLiteral(
        "QToolButton { background: palette(tool-tip-base); color: palette(tool-tip-text);"
        " border: 1px solid palette(mid); border-radius: 3px; padding: 1px 6px; }"));
    m_indicator->hide();
    connect(m_indicator, &QToolButton::clicked, this, &ResultRowActions::showSkipped);
}

void ResultRowActions::setSaveFileChooser(SaveFileChooser chooser)
{
    saveFileChooser() = std::move(chooser);
}

QString ResultRowActions::withExtension(const QString &fileName, const QString &selectedFilter)
{
    const QString extension = extensionOf(selectedFilter);
    // Any suffix counts as an extension: with the CSV filter "report" becomes "report.csv", while
    // "report.v2" stays as it is.
    if (extension.isEmpty() || !QFileInfo(fileName).suffix().isEmpty())
        return fileName;
    return fileName + u'.' + extension;
}

ResultFormat ResultRowActions::exportFormat(const QString &fileName, const QString &selectedFilter)
{
    if (namesAFormat(fileName))
        return ResultExport::formatForFile(fileName);
    // Only the extension matters here, so a dummy name carries it: "report.v2" with the CSV filter
    // is judged as "x.csv".
    return ResultExport::formatForFile(QStringLiteral("x.") + extensionOf(selectedFilter));
}

void ResultRowActions::searchEnded()
{
    const SkippedEntries &skipped = m_skipped();
    m_skippedShown = !skipped.isEmpty();
    if (!m_skippedShown) {
        m_indicator->hide();
        return;
    }
    m_indicator->setText(SkippedReport::indicatorText(skipped));
    m_indicator->setToolTip(SkippedReport::summary(skipped) + QStringLiteral("\nClick for the list."));
    // The size depends on the text and the position on the size, so text, adjustSize and
    // placeIndicator must run in this order.
    m_indicator->adjustSize();
    placeIndicator();
    m_indicator->show();
    m_indicator->raise();
}

void ResultRowActions::cleared()
{
    m_skippedShown = false;
    m_indicator->hide();
}

void ResultRowActions::placeIndicator()
{
    // The bottom right corner of the rows' area, clear of the scroll bar.
    const QRect area = m_list.viewport()->geometry();
    constexpr int inset = 3;
    // QRect::right() is the last pixel inside, hence the + 1. In an area from 0 to 299 an 80 pixel
    // wide indicator goes to 300 - 80 - 3 = 217 and leaves 3 pixels free. The max keeps its left
    // and top edges in view when the area is smaller than the indicator.
    m_indicator->move(std::max(area.left(), area.right() + 1 - m_indicator->width() - inset),
                      std::max(area.top(), area.bottom() + 1 - m_indicator->height() - inset));
}

int ResultRowActions::currentRow() const
{
    const QModelIndex current = m_list.currentIndex();
    return current.isValid() ? current.row() : -1;
}

// Returning true consumes the event; false lets the watched widget handle it as usual, as happens
// after a resize.
bool ResultRowActions::eventFilter(QObject *watched, QEvent *event)
{
    // Told by the pointers kept: a list being destroyed still sends events, and is no longer
    // one to ask for its viewport.
    QListView *view = nullptr;
    if (watched == &m_list || watched == m_listViewport)
        view = &m_list;
    else if (watched == &m_pathList || watched == m_pathListViewport)
        view = &m_pathList;
    if (!view)
        return false;

    const bool onViewport = watched == m_listViewport || watched == m_pathListViewport;
    // The rows' area is placed after its list's own resize: its resize is the one to follow.
    if (event->type() == QEvent::Resize && watched == m_listViewport && m_skippedShown)
        placeIndicator();
    if (event->type() == QEvent::ContextMenu) {
        const auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        if (menuEvent->reason() == QContextMenuEvent::Mouse && onViewport) {
            // The event's position is in viewport coordinates, as indexAt expects. Below the last
            // row the index is invalid and its row is -1, which still opens a menu, with the row
            // actions disabled.
            popupMenu(view->indexAt(menuEvent->pos()).row(), menuEvent->globalPos());
            return true;
        }
        if (menuEvent->reason() != QContextMenuEvent::Mouse && !onViewport) {
            const QModelIndex current = view->currentIndex();
            const QRect place = current.isValid() ? view->visualRect(current) : QRect();
            // Without a current row, or without a rectangle for it, the menu opens near the
            // viewport's top left corner.
            const QPoint at = place.isValid() ? place.center() : QPoint(4, 4);
            popupMenu(current.isValid() ? current.row() : -1, view->viewport()->mapToGlobal(at));
            return true;
        }
        return false;
    }
    if (event->type() != QEvent::KeyPress || onViewport)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (isMenuKey(*key)) {
        // Shift+F10 is replayed as a keyboard menu event. Viewports were turned away above, so it
        // reaches the keyboard branch, which works out the place from the current row and ignores
        // the positions given here.
        QContextMenuEvent menuEvent(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos());
        return eventFilter(watched, &menuEvent);
    }
    // The path list gets only the menu; copying and opening by key belong to the result list.
    if (view != &m_list)
        return false;
    if (key->matches(QKeySequence::Copy)) {
        copySelected();
        // Consumed so that the view's own Ctrl+C handling does not replace the clipboard text with
        // the current item's.
        return true;
    }
    if (isPlainEnter(*key) && currentRow() >= 0) {
        m_openRow();
        return true;
    }
    return false;
}

void ResultRowActions::popupMenu(int row, const QPoint &globalPos)
{
    QMenu *menu = buildMenu(row);
    // popup() returns at once, so the menu must outlive this call. It deletes itself on closing;
    // otherwise each one would stay until the window goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPos);
}

QMenu *ResultRowActions::buildMenu(int row)
{
    auto *menu = new QMenu(&m_window);
    menu->setObjectName(QStringLiteral("mnuResultRow"));
    const bool onRow = row >= 0 && row < m_results.count();
    const auto add = [&](const char *name, const QString &text, bool enabled, auto handler) {
        QAction *action = menu->addAction(text);
        action->setObjectName(QLatin1String(name));
        action->setEnabled(enabled);
        // The handlers capture the row by value, since they run after buildMenu has returned.
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    const bool anySelected = m_list.selectionModel() && m_list.selectionModel()->hasSelection();
    // Copy takes no row: it works on the result list's selection, or its current row.
    QAction *copy = add("actCopy", QStringLiteral("&Copy"), anySelected || onRow, [this] { copySelected(); });
    copy->setShortcut(QKeySequence::Copy);
    add("actCopyPath", QStringLiteral("Copy &path"), onRow, [this, row] { copyPath(row); });
    menu->addSeparator();
    add("actOpenFolder", QStringLiteral("Open containing &folder"), onRow, [this, row] { openFolder(row); });
    add("actOpenInEditor", QStringLiteral("Open in &editor at this line"), onRow, [this, row] { openInEditor(row); });
    menu->addSeparator();
    add("actExport", QStringLiteral("E&xport all results\u2026"), m_results.count() > 0, [this] { exportAll(); });
    // The flag is tested first, so after cleared() the item stays disabled whatever the skipped
    // record still holds.
    add("actSkipped", QStringLiteral("&Skipped entries\u2026"), m_skippedShown && !m_skipped().isEmpty(),
        [this] { showSkipped(); });
    return menu;
}

void ResultRowActions::copySelected()
{
    QList<qsizetype> rows;
    if (const QItemSelectionModel *selection = m_list.selectionModel()) {
        for (const QModelIndex &index : selection->selectedIndexes())
            rows << index.row();
    }
    if (rows.isEmpty() && currentRow() >= 0)
        rows << currentRow();
    // A selection lists its indexes in no promised order; sorting puts the lines in row order.
    std::sort(rows.begin(), rows.end());
    // Rows beyond the results are dropped: with 3 results, rows 1, 2 and 5 leave 1 and 2. If none
    // remain the clipboard is left untouched.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](qsizetype row) { return row >= m_results.count(); }),
               rows.end());
    if (rows.isEmpty())
        return;
    QApplication::clipboard()->setText(ResultExport::copyText(m_results.rows(), rows));
}

void ResultRowActions::copyPath(int row)
{
    QApplication::clipboard()->setText(ResultExport::copyPath(m_results.rows(), row));
}

void ResultRowActions::openFolder(int row)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(m_results.rows().path(row)).absolutePath());
    const int result = Module1::ShellOpen(folder, QString());
    // ShellOpen's results up to 32 are treated as error codes, larger ones as success.
    if (result <= 32)
        Messages::inform(QStringLiteral("The folder %1 could not be opened (error %2).").arg(folder).arg(result));
}

void ResultRowActions::openInEditor(int row)
{
    const QString path = m_results.rows().path(row);
    const ResultRows::Parts parts = m_results.rows().parts(row);
    const EditorCommand editor = EditorCommand::fromEnvironment();
    if (editor.isSet()) {
        const QString reason = editor.start(path, int(parts.lineNumber), parts.column);
        if (!reason.isEmpty())
            Messages::inform(QStringLiteral("The editor named by %1 could not be started: %2")
                                 .arg(QLatin1String(EditorCommand::VariableName), reason));
        // Once an editor is set there is no fallback to the default application, even when it
        // failed to start.
        return;
    }
    const int result = Module1::ShellOpen(path, QString());
    if (result <= 32)
        Messages::inform(QStringLiteral("%1 could not be opened with the desktop's default application (error %2). "
                                        "Set %3 to open it in an editor of your choice.")
                             .arg(path)
                             .arg(result)
                             .arg(QLatin1String(EditorCommand::VariableName)));
}

void ResultRowActions::exportAll()
{
    QString filter;
    const QString chosen = chooseSaveFile(&m_window, &filter);
    if (chosen.isEmpty())
        return;
    // The name is completed before the format is derived from it, so both agree. This matters for
    // names from an installed chooser, which do not pass through the dialog's default suffix.
    const QString fileName = withExtension(chosen, filter);
    const ResultExport::Outcome outcome =
        ResultExport::exportToFile(m_results.rows(), fileName, exportFormat(fileName, filter));
    if (!outcome.ok())
        Messages::inform(QStringLiteral("The results could not be exported to %1: %2")
                             .arg(QDir::toNativeSeparators(fileName), outcome.reason));
}

void ResultRowActions::showSkipped()
{
    SkippedReport::show(&m_window, m_skipped());
}
