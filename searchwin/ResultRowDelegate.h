#pragma once

#include <QStyledItemDelegate>

class QFontMetrics;

// Draws a result row so that its occurrence stays in view: a row too long for the list loses
// the start of its line text rather than the occurrence. Tabs are drawn as spaces up to the
// next tab stop, so the text is measured as it is drawn.
class ResultRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ResultRowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The text drawn for a row text in `width` pixels: the line text begins at lineStart
    // (tab stops count from there), its occurrence at hitIndex.
    static QString fitted(const QString &text, qsizetype lineStart, qsizetype hitIndex,
                          const QFontMetrics &metrics, int width);

    static constexpr int TabWidth = 8;
};
