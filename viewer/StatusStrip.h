#pragma once

#include <QString>
#include <QWidget>

// The viewer's client area. Its top strip, one text line high, shows the status line;
// the text box covers the rest.
class StatusStrip : public QWidget
{
    Q_OBJECT

public:
    explicit StatusStrip(QWidget *parent = nullptr);

    QString text() const;
    // Replaces the line printed in the strip; it stays across repaints.
    void setText(const QString &text);

signals:
    void resized();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
};
