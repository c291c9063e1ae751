#include "ResultRowDelegate.h"

#include "ResultListModel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QString ellipsis(QChar(0x2026));

// Tabs of the line text turned into spaces up to the next tab stop; hitIndex follows.
QString expandTabs(const QString &text, qsizetype lineStart, qsizetype &hitIndex)
{
    if (!text.contains(u'\t'))
        return text;
    QString expanded = text.left(lineStart);
    qsizetype column = 0;
    qsizetype hit = hitIndex;
    for (qsizetype i = lineStart; i < text.size(); ++i) {
        if (i == hitIndex)
            hit = expanded.size();
        if (text.at(i) == u'\t') {
            const qsizetype spaces = ResultRowDelegate::TabWidth - column % ResultRowDelegate::TabWidth;
            expanded.append(QString(spaces, u' '));
            column += spaces;
        } else {
            expanded.append(text.at(i));
            ++column;
        }
    }
    if (hitIndex >= text.size())
        hit = expanded.size();
    hitIndex = hit;
    return expanded;
}

} // namespace

ResultRowDelegate::ResultRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
}

QString ResultRowDelegate::fitted(const QString &text, qsizetype lineStart, qsizetype hitIndex,
                                  const QFontMetrics &metrics, int width)
{
    lineStart = std::clamp<qsizetype>(lineStart, 0, text.size());
    hitIndex = std::clamp<qsizetype>(hitIndex, lineStart, text.size());
    const QString expanded = expandTabs(text, lineStart, hitIndex);
    if (metrics.horizontalAdvance(expanded) <= width)
        return expanded;

    // The line and column before the line text always show; the line text gets the rest.
    const QString head = expanded.left(lineStart);
    const QString line = expanded.mid(lineStart);
    const qsizetype hit = hitIndex - lineStart;
    const int ellipsisWidth = metrics.horizontalAdvance(ellipsis);
    const int room = width - metrics.horizontalAdvance(head);
    if (room < 4 * ellipsisWidth)
        return metrics.elidedText(expanded, Qt::ElideRight, width);
    // The occurrence begins in the left two thirds: only the end of the line is cut.
    if (metrics.horizontalAdvance(line.left(hit)) <= room * 2 / 3)
        return head + metrics.elidedText(line, Qt::ElideRight, room);

    // Else the line's start goes: the occurrence begins a third into the room, after an
    // ellipsis and what stood right before it.
    const int before = room / 3 - ellipsisWidth;
    qsizetype from = hit;
    int used = 0;
    while (from > 0) {
        const int w = metrics.horizontalAdvance(line.at(from - 1));
        if (used + w > before)
            break;
        used += w;
        --from;
    }
    // Near the line's end the room left after it goes to more of what comes before.
    int tail = metrics.horizontalAdvance(line.mid(from));
    while (from > 0) {
        const int w = metrics.horizontalAdvance(line.at(from - 1));
        if (tail + w > room - ellipsisWidth)
            break;
        tail += w;
        --from;
    }
    if (from < line.size() && line.at(from).isLowSurrogate())
        ++from;
    return head + ellipsis + metrics.elidedText(line.mid(from), Qt::ElideRight, room - ellipsisWidth);
}

void ResultRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QWidget *widget = item.widget;
    const QStyle *style = widget ? widget->style() : QApplication::style();
    // The style draws the row's background, selection and focus; the text is drawn here.
    const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
    const QString text = item.text;
    item.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);

    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect rect = textRect.adjusted(margin, 0, -margin, 0);
    const qsizetype lineStart = index.data(ResultListModel::LineStartRole).toLongLong();
    const qsizetype hit = index.data(ResultListModel::HitIndexRole).toLongLong();
    const QString drawn = fitted(text, lineStart, hit, item.fontMetrics, rect.width());

    painter->save();
    painter->setFont(item.font);
    const bool selected = item.state & QStyle::State_Selected;
    painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, drawn);
    painter->restore();
}
