#pragma once

#include <QPointer>
#include <QWidget>

// Places controls of a form by their distances from the edges of its client area, in twips,
// and undoes the last edit of a bound text box.
class CFormLayout
{
public:
    void SetForm(QWidget *form);
    void SetControl(QWidget *control);
    // 2: the form keeps its size (a fixed frame without a maximise button).
    void SetMode(int mode);
    // Width W - left - right and height H - top - bottom for a client area W by H; never
    // negative, so a tiny or minimised form gives its controls no room rather than failing.
    void Anchor(int top, int left, int right, int bottom);
    // Undoes the last edit of the bound QPlainTextEdit or QTextEdit (nothing for other controls).
    void Undo();

private:
    QPointer<QWidget> m_form;
    QPointer<QWidget> m_control;
};
