#include "StatusStrip.h"

#include <QPainter>

StatusStrip::StatusStrip(QWidget *parent)
    : QWidget(parent)
{
}

QString StatusStrip::text() const
{
    return m_text;
}

void StatusStrip::setText(const QString &text)
{
    m_text = text;
    update(0, 0, width(), fontMetrics().height());
}

void StatusStrip::paintEvent(QPaintEvent *)
{
    if (m_text.isEmpty())
        return;
    QPainter painter(this);
    // A long selection is cut off at the window's edge; laying out only about as many
    // characters as can show keeps a selection of the whole file cheap to draw.
    const QString shown = m_text.left(2 * width() + 64);
    painter.drawText(QRect(0, 0, width(), fontMetrics().height()),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, shown);
}

void StatusStrip::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    emit resized();
}
