#include "ResultRowDelegate.h"

#include "ResultListModel.h"

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

const QString ellipsis(QChar(0x2026));

// Tabs of the line text turned into spaces up to the next tab stop; hitIndex and hitEnd follow.
QString expandTabs(const QString &text, qsizetype lineStart, qsizetype &hitIndex, qsizetype &hitEnd)
{
    if (!text.contains(u'\t'))
        return text;
    QString expanded = text.left(lineStart);
    qsizetype column = 0;
    qsizetype hit = hitIndex;
    qsizetype end = hitEnd;
    for (qsizetype i = lineStart; i < text.size(); ++i) {
        if (i == hitIndex)
            hit = expanded.size();
        if (i == hitEnd)
            end = expanded.size();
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
    if (hitEnd >= text.size())
        end = expanded.size();
    hitIndex = hit;
    hitEnd = end;
    return expanded;
}

// Characters of `source` an elided form of it shows before its ellipsis.
qsizetype shownOf(const QString &source, const QString &elided)
{
    return elided == source ? source.size() : std::max<qsizetype>(0, elided.size() - 1);
}

} // namespace

ResultRowDelegate::ResultRowDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
}

QString ResultRowDelegate::fitted(const QString &text, qsizetype lineStart, qsizetype hitIndex,
                                  const QFontMetrics &metrics, int width)
{
    return fit(text, lineStart, hitIndex, 0, metrics, width).text;
}

ResultRowDelegate::Fitted ResultRowDelegate::fit(const QString &text, qsizetype lineStart, qsizetype hitIndex,
                                                 qsizetype hitLength, const QFontMetrics &metrics, int width)
{
    lineStart = std::clamp<qsizetype>(lineStart, 0, text.size());
    hitIndex = std::clamp<qsizetype>(hitIndex, lineStart, text.size());
    qsizetype hitEnd = std::clamp<qsizetype>(hitIndex + std::max<qsizetype>(0, hitLength), hitIndex, text.size());
    const QString expanded = expandTabs(text, lineStart, hitIndex, hitEnd);
    // The occurrence moved by `shift` in the drawn text, and cut where the shown text ends.
    const auto result = [&](QString drawn, qsizetype shift, qsizetype shownEnd) {
        const qsizetype start = std::min(hitIndex + shift, shownEnd);
        const qsizetype end = std::clamp(hitEnd + shift, start, shownEnd);
        return Fitted{std::move(drawn), start, end - start};
    };
    if (metrics.horizontalAdvance(expanded) <= width)
        return result(expanded, 0, expanded.size());

    // The line and column before the line text always show; the line text gets the rest.
    const QString head = expanded.left(lineStart);
    const QString line = expanded.mid(lineStart);
    const qsizetype hit = hitIndex - lineStart;
    const int ellipsisWidth = metrics.horizontalAdvance(ellipsis);
    const int room = width - metrics.horizontalAdvance(head);
    if (room < 4 * ellipsisWidth) {
        QString drawn = metrics.elidedText(expanded, Qt::ElideRight, width);
        const qsizetype shown = shownOf(expanded, drawn);
        return result(std::move(drawn), 0, shown);
    }
    // The occurrence begins in the left two thirds: only the end of the line is cut.
    if (metrics.horizontalAdvance(line.left(hit)) <= room * 2 / 3) {
        const QString elided = metrics.elidedText(line, Qt::ElideRight, room);
        return result(head + elided, 0, lineStart + shownOf(line, elided));
    }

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
    const QString rest = line.mid(from);
    const QString elided = metrics.elidedText(rest, Qt::ElideRight, room - ellipsisWidth);
    // In the drawn text the line text kept begins after the head and the ellipsis.
    return result(head + ellipsis + elided, 1 - from, lineStart + 1 + shownOf(rest, elided));
}

QColor ResultRowDelegate::hitBackground(bool selected)
{
    // A marker yellow, a deeper amber on the selection colour so that it stands out there too.
    return selected ? QColor(0xff, 0xc1, 0x07) : QColor(0xff, 0xe0, 0x66);
}

QColor ResultRowDelegate::hitForeground()
{
    return QColor(Qt::black);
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
    const qsizetype hitLength = index.data(ResultListModel::HitLengthRole).toLongLong();
    const Fitted drawn = fit(text, lineStart, hit, hitLength, item.fontMetrics, rect.width());
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;

    painter->save();
    painter->setFont(item.font);
    const bool selected = item.state & QStyle::State_Selected;
    painter->setPen(item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(rect, flags, drawn.text);
    if (drawn.hitLength > 0) {
        // The occurrence's stretch on the marker colour, its text drawn again in the same place.
        const QFontMetrics &metrics = item.fontMetrics;
        const int left = rect.left() + metrics.horizontalAdvance(drawn.text.left(drawn.hitStart));
        const int right = rect.left() + metrics.horizontalAdvance(drawn.text.left(drawn.hitStart + drawn.hitLength));
        const QRect span = QRect(QPoint(left, option.rect.top() + 1), QPoint(right - 1, option.rect.bottom() - 1)) & rect;
        if (!span.isEmpty()) {
            painter->setClipRect(span);
            painter->fillRect(span, hitBackground(selected));
            painter->setPen(hitForeground());
            painter->drawText(rect, flags, drawn.text);
        }
    }
    painter->restore();
}
