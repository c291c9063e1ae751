#pragma once

#include "ResultRowEncoder.h"

#include <QObject>
#include <QString>

#include <functional>

class QListView;
class QMenu;
class QToolButton;
class QWidget;
class ResultList;
class SkippedEntries;

// What a user does with result rows beyond opening them: the row menu (right click, the menu
// key or Shift+F10 on the result list, right click on the path box) with Copy (Ctrl+C too),
// Copy path, Open containing folder, Open in editor at this line, Export all results… and
// Skipped entries…; Enter on a row opens it as a double-click does. When a search skipped
// anything, a small indicator in the result list's corner tells how much and lists it on a
// click.
class ResultRowActions : public QObject
{
    Q_OBJECT

public:
    // openRow: what a double-click on the current row does; skipped: what the last search did
    // not read.
    ResultRowActions(QWidget &window, QListView &list, QListView &pathList, const ResultList &results,
                     std::function<void()> openRow, std::function<const SkippedEntries &()> skipped);

    // A search has ended: the indicator shows what it skipped, if anything.
    void searchEnded();
    // The results were emptied: the indicator goes.
    void cleared();

    // The rows' lines for the clipboard (selected rows, in row order), as Copy puts them there.
    void copySelected();
    void showSkipped();

    // Asks for the file to export to; a test gives the name instead (an empty function restores
    // the save dialog). The filter is the dialog's chosen one ("CSV (*.csv)").
    using SaveFileChooser = std::function<QString(QWidget *parent, QString *selectedFilter)>;
    static void setSaveFileChooser(SaveFileChooser chooser);
    // The name with the extension of the chosen filter when it has none.
    static QString withExtension(const QString &fileName, const QString &selectedFilter);
    // The format of the name's extension when it is one of the formats', else the filter's.
    static ResultFormat exportFormat(const QString &fileName, const QString &selectedFilter);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The menu for `row` (-1: no row) at the global position.
    void popupMenu(int row, const QPoint &globalPos);
    QMenu *buildMenu(int row);
    int currentRow() const;
    void copyPath(int row);
    void openFolder(int row);
    void openInEditor(int row);
    void exportAll();
    void placeIndicator();

    QWidget &m_window;
    QListView &m_list;
    QListView &m_pathList;
    QWidget *const m_listViewport;
    QWidget *const m_pathListViewport;
    const ResultList &m_results;
    std::function<void()> m_openRow;
    std::function<const SkippedEntries &()> m_skipped;
    QToolButton *m_indicator = nullptr;
    // The indicator tells of the last search (not cleared since).
    bool m_skippedShown = false;
};
