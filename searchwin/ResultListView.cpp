/*
 * A list view for very long lists that computes where rows are instead of storing a layout. It
 * relies on equal row heights: rowHeight() measures one row, and row times height minus the scroll
 * offset gives a position, the reverse division a row. updateGeometries() derives the scroll range
 * from the row count, so it must run whenever that count changes. Painting and selection regions
 * touch just the rows that rowsBetween() finds, which keeps their cost tied to the viewport and
 * not to the list.
 */
#include "ResultListView.h"

#include <QCursor>
#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <limits>

ResultListView::ResultListView(QWidget *parent) : QListView(parent)
{
    setUniformItemSizes(true);
    setWordWrap(false);
    setTextElideMode(Qt::ElideRight);
    // The scroll bar's value is then a pixel offset, as the position arithmetic in this class
    // takes it to be.
    setVerticalScrollMode(ScrollPerPixel);
    setHorizontalScrollMode(ScrollPerPixel);
    // Long rows are elided to the viewport's width, so there is nothing to scroll to sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int ResultListView::rows() const
{
    // Without a model the count is 0, so callers that check the count need no separate check for
    // the model.
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ResultListView::rowHeight() const
{
    // Zero means not measured yet. The result is above zero even if the delegate gives no usable
    // height, and must stay so because other methods divide by it.
    if (m_rowHeight <= 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        const QModelIndex sample = rows() > 0 ? model()->index(0, 0, rootIndex()) : QModelIndex();
        int height = sample.isValid() ? itemDelegateForIndex(sample)->sizeHint(option, sample).height() : 0;
        if (height <= 0)
            height = fontMetrics().height() + 2;
        // Only a measured row is kept; an empty list measures again once it has one.
        if (!sample.isValid())
            return height;
        m_rowHeight = height;
    }
    return m_rowHeight;
}

void ResultListView::changeEvent(QEvent *event)
{
    // The measured height is dropped before the base class reacts, so that a layout it starts
    // already measures with the new font or style.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        m_rowHeight = 0;
    QListView::changeEvent(event);
}

int ResultListView::horizontalOffset() const
{
    return horizontalScrollBar()->value();
}

int ResultListView::verticalOffset() const
{
    return verticalScrollBar()->value();
}

QRect ResultListView::visualRect(const QModelIndex &index) const
{
    if (!index.isValid() || index.parent() != rootIndex() || index.column() != 0 || index.row() >= rows())
        return {};
    const int height = rowHeight();
    // Computed in 64 bits: row index times height can pass the int range in a long list.
    const qint64 top = qint64(index.row()) * height - verticalOffset();
    // Half the int range leaves room for adding heights to the result. At height 20, row
    // 60,000,000 has its top at 1,200,000,000, above the limit of about 1,073,741,823, and gets an
    // empty rectangle.
    if (top > std::numeric_limits<int>::max() / 2 || top < std::numeric_limits<int>::min() / 2)
        return {}; // far out of view
    return QRect(-horizontalOffset(), int(top), viewport()->width(), height);
}

QModelIndex ResultListView::indexAt(const QPoint &point) const
{
    // Negative y must be refused here: at offset 0 and height 20, -5 / 20 truncates to 0 and would
    // hit the first row.
    if (point.y() < 0 || point.x() < 0 || point.x() >= viewport()->width())
        return {};
    const qint64 row = (qint64(point.y()) + verticalOffset()) / rowHeight();
    if (row >= rows())
        return {};
    return model()->index(int(row), 0, rootIndex());
}

// Takes viewport y coordinates, both inclusive, and returns the first and last row they touch.
// With height 20 and offset 50, 0 to 99 gives 50 / 20 = 2 and 149 / 20 = 7. A span below the last
// row gives a first greater than the last, which callers treat as empty, just like {0, -1}.
std::pair<int, int> ResultListView::rowsBetween(int top, int bottom) const
{
    const int count = rows();
    if (count == 0 || bottom < top)
        return {0, -1};
    const int height = rowHeight();
    const qint64 first = std::max<qint64>(0, (qint64(top) + verticalOffset()) / height);
    const qint64 last = std::min<qint64>(count - 1, (qint64(bottom) + verticalOffset()) / height);
    return {int(first), int(last)};
}

int ResultListView::rowsPerPage() const
{
    // At least 1, so that the page keys still move in a viewport lower than one row.
    return std::max(1, viewport()->height() / rowHeight());
}

void ResultListView::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    if (!index.isValid() || index.row() >= rows())
        return;
    const int height = rowHeight();
    const qint64 top = qint64(index.row()) * height;
    const int page = viewport()->height();
    const qint64 offset = verticalOffset();
    // Starting from the present offset means EnsureVisible does not scroll for a row already in
    // full view. With height 20, page 100 and offset 0, row 2 stays put, while row 7 ends at 160
    // and gives the target 60.
    qint64 target = offset;
    switch (hint) {
    case PositionAtTop:
        target = top;
        break;
    case PositionAtBottom:
        target = top + height - page;
        break;
    case PositionAtCenter:
        target = top - (page - height) / 2;
        break;
    case EnsureVisible:
        // A row taller than the view (a one-row list) shows its top.
        if (top < offset || height >= page)
            target = top;
        else if (top + height > offset + page)
            target = top + height - page;
        break;
    }
    // The clamp handles targets beyond the ends: centring row 0 in the same view asks for -40 and
    // gets 0. The maximum is the one updateGeometries() set last.
    verticalScrollBar()->setValue(int(std::clamp<qint64>(target, 0, verticalScrollBar()->maximum())));
}

QModelIndex ResultListView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers);
    const int count = rows();
    if (count == 0)
        return {};
    const QModelIndex current = currentIndex();
    // -1 stands for no current row: moving down then lands on row 0, page down on the last row of
    // the first page, and page up is clamped to row 0.
    const int row = current.isValid() ? current.row() : -1;
    int next = row;
    switch (cursorAction) {
    case MoveUp:
    case MovePrevious:
        next = row < 0 ? 0 : row - 1;
        break;
    case MoveDown:
    case MoveNext:
        next = row + 1;
        break;
    case MovePageUp:
        next = row - rowsPerPage();
        break;
    case MovePageDown:
        next = row < 0 ? rowsPerPage() - 1 : row + rowsPerPage();
        break;
    case MoveHome:
        next = 0;
        break;
    case MoveEnd:
        next = count - 1;
        break;
    case MoveLeft:
    case MoveRight:
        return current;
    }
    next = std::clamp(next, 0, count - 1);
    // Hidden rows are stepped over in the direction away from the current row; running off either
    // end keeps the current row.
    while (next >= 0 && next < count && isRowHidden(next))
        next += (next < row) ? -1 : 1;
    if (next < 0 || next >= count)
        return current;
    return model()->index(next, 0, rootIndex());
}

void ResultListView::setSelection(const QRect &rect, QItemSelectionModel::SelectionFlags command)
{
    if (!selectionModel())
        return;
    // A rubber band dragged upwards or leftwards has a negative size; normalizing puts its top
    // above its bottom. Only the vertical extent counts, as rows span the whole width.
    const QRect normal = rect.normalized();
    const auto [first, last] = rowsBetween(normal.top(), normal.bottom());
    if (last < first) {
        // The command is applied even with no rows hit, so that one which clears first, such as
        // ClearAndSelect, still clears the old selection.
        selectionModel()->select(QItemSelection(), command);
        return;
    }
    // One range from first to last, however many rows lie between, keeps a large selection cheap.
    QItemSelection selection(model()->index(first, 0, rootIndex()), model()->index(last, 0, rootIndex()));
    selectionModel()->select(selection, command);
}

QRegion ResultListView::visualRegionForSelection(const QItemSelection &selection) const
{
    QRegion region;
    const QRect viewRect = viewport()->rect();
    for (const QItemSelectionRange &range : selection) {
        if (!range.isValid() || range.parent() != rootIndex())
            continue;
        // Only the visible part of a range: a range of a million rows is one rectangle.
        const auto [first, last] = rowsBetween(viewRect.top(), viewRect.bottom());
        // Clipping also keeps visualRect() usable: the ends of the whole range may lie so far out
        // that it returns an empty rectangle.
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (bottom < top)
            continue;
        const QRect a = visualRect(model()->index(top, 0, rootIndex()));
        const QRect b = visualRect(model()->index(bottom, 0, rootIndex()));
        region += a.united(b);
    }
    return region;
}

void ResultListView::paintEvent(QPaintEvent *event)
{
    if (!model())
        return;
    QPainter painter(viewport());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QModelIndex current = currentIndex();
    // Hover is taken from where the cursor is now; outside the viewport or below the last row this
    // index is invalid and matches no row.
    const QModelIndex hover = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
    const bool focus = hasFocus() && current.isValid();
    const QStyle::State enabledState = isEnabled() ? QStyle::State_Enabled : QStyle::State_None;
    const QItemSelectionModel *selection = selectionModel();

    const QRect area = event->rect();
    const auto [first, last] = rowsBetween(area.top(), area.bottom());
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        const QModelIndex index = model()->index(row, 0, rootIndex());
        option.rect = visualRect(index);
        // The same option object serves the whole loop, so the state is set afresh here; otherwise
        // flags of the row before would carry over.
        option.state = enabledState;
        option.state.setFlag(QStyle::State_Selected, selection && selection->isSelected(index));
        option.state.setFlag(QStyle::State_HasFocus, focus && index == current);
        option.state.setFlag(QStyle::State_MouseOver, index == hover);
        if (isEnabled() && !(model()->flags(index) & Qt::ItemIsEnabled))
            option.state &= ~QStyle::State_Enabled;
        // Chosen after the enabled flag is final, because a row disabled by its model needs the
        // disabled colours even in an enabled view.
        option.palette.setCurrentColorGroup(
            !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                                    : (isActiveWindow() ? QPalette::Active : QPalette::Inactive));
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

void ResultListView::updateGeometries()
{
    const int height = rowHeight();
    const qint64 content = qint64(rows()) * height;
    const int page = viewport()->height();
    QScrollBar *bar = verticalScrollBar();
    bar->setSingleStep(height);
    bar->setPageStep(std::max(1, page));
    // The last offset is the one that puts the final row at the bottom edge: 1000 rows of 20
    // pixels in a page of 100 give 20000 - 100 = 19900. A list shorter than the page gives 0.
    bar->setRange(0, int(std::clamp<qint64>(content - page, 0, std::numeric_limits<int>::max())));
    horizontalScrollBar()->setRange(0, 0);
    // The per-row layout of QListView is not needed; the item view's own updates are.
    QAbstractItemView::updateGeometries();
}

void ResultListView::doItemsLayout()
{
    // Goes past QListView's override, which would lay the rows out one by one; the item view's
    // version updates the geometries and repaints.
    QAbstractItemView::doItemsLayout();
}

void ResultListView::reset()
{
    QListView::reset();
    updateGeometries(); // an emptied list shows no scroll range at once
}

void ResultListView::scrollContentsBy(int dx, int dy)
{
    // Moves the pixels already drawn, so only the uncovered strip is painted again. Nothing else
    // needs adjusting, since positions are worked out from the scroll bars when asked for.
    viewport()->scroll(isRightToLeft() ? -dx : dx, dy);
}

QSize ResultListView::viewportSizeHint() const
{
    const qint64 content = qint64(rows()) * rowHeight();
    return QSize(viewport()->width(), int(std::min<qint64>(content, std::numeric_limits<int>::max())));
}

void ResultListView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    // No relayout of the rows already there: the scroll range grows, and rows that land
    // inside the viewport are drawn.
    QAbstractItemView::rowsInserted(parent, start, end);
    if (parent != rootIndex())
        return;
    updateGeometries();
    // Only the new rows are drawn, as far as they reach into the view: a list filling its
    // first page from many small batches draws each row once, not the page once per batch.
    const qint64 height = rowHeight();
    // With height 20, offset 0 and a view 100 high, new rows 3 to 5 span 60 to 120 and are cut to
    // 60 to 100; a batch from row 10 starts at 200 and draws nothing. This counts on rows being
    // appended: rows below an insertion in the middle would shift without being redrawn here.
    const qint64 top = std::max<qint64>(0, qint64(start) * height - verticalOffset());
    const qint64 bottom = std::min<qint64>(viewport()->height(), (qint64(end) + 1) * height - verticalOffset());
    if (top < bottom)
        viewport()->update(0, int(top), viewport()->width(), int(bottom - top));
}
