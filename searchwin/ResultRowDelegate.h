#pragma once

#include <QStyledItemDelegate>

class QColor;
class QFontMetrics;

// Draws a result row so that its occurrence stays in view: a row too long for the list loses
// the start of its line text rather than the occurrence, which is drawn on a marker colour
// (readable on a selected row too). Tabs are drawn as spaces up to the next tab stop, so the
// text is measured as it is drawn.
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

    // The same, and where the occurrence of hitLength characters lies in the drawn text (the
    // part of it that is in view; none when hitLength is 0).
    struct Fitted
    {
        QString text;
        qsizetype hitStart = 0;
        qsizetype hitLength = 0;
    };
    static Fitted fit(const QString &text, qsizetype lineStart, qsizetype hitIndex, qsizetype hitLength,
                      const QFontMetrics &metrics, int width);

    // The occurrence's marker and the colour of its text, on a selected row or not.
    static QColor hitBackground(bool selected);
    static QColor hitForeground();

    static constexpr int TabWidth = 8;
};
