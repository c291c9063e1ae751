#pragma once

#include <QListView>

// A list view for lists of millions of one-line rows of one height: a row's place is its
// index times the row height, so appending rows costs nothing per row already shown.
// (QListView lays every row out again after each insertion, which at a million rows takes
// longer than a frame.) Rows span the viewport's width; text that does not fit is elided.
class ResultListView : public QListView
{
    Q_OBJECT

public:
    explicit ResultListView(QWidget *parent = nullptr);

    QRect visualRect(const QModelIndex &index) const override;
    QModelIndex indexAt(const QPoint &point) const override;
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;
    void doItemsLayout() override;
    void reset() override;

    // The height of every row, in pixels.
    int rowHeight() const;

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection &selection) const override;
    void paintEvent(QPaintEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    QSize viewportSizeHint() const override;
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void changeEvent(QEvent *event) override;

private:
    int rows() const;
    // Rows [first, last] that meet the viewport's vertical span [top, bottom].
    std::pair<int, int> rowsBetween(int top, int bottom) const;
    int rowsPerPage() const;

    mutable int m_rowHeight = 0;
};
