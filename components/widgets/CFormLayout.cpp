/*
 * Acts on a form and a control bound beforehand and held by QPointer, so a call does nothing once
 * the widget it needs is unset or destroyed.
 */
#include "CFormLayout.h"

#include "Twips.h"

#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

void CFormLayout::SetForm(QWidget *form)
{
    m_form = form;
}

void CFormLayout::SetControl(QWidget *control)
{
    m_control = control;
}

void CFormLayout::SetMode(int mode)
{
    if (!m_form || mode != 2)
        return;
    m_form->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    // Freezes the size the form has now, so size it first.
    m_form->setFixedSize(m_form->size());
}

void CFormLayout::Anchor(int top, int left, int right, int bottom)
{
    if (!m_form || !m_control)
        return;
    const QWidget *form = m_form;
    const int x = Twips::toPixelsX(form, left);
    const int y = Twips::toPixelsY(form, top);
    // In pixels, a form 400 wide with margins 10 and 20 gives 370; one 20 wide gives -10, raised
    // to 0 below.
    const int width = form->width() - x - Twips::toPixelsX(form, right);
    const int height = form->height() - y - Twips::toPixelsY(form, bottom);
    m_control->setGeometry(x, y, std::max(0, width), std::max(0, height));
}

void CFormLayout::Undo()
{
    if (auto *plain = qobject_cast<QPlainTextEdit *>(m_control.data()))
        plain->undo();
    else if (auto *rich = qobject_cast<QTextEdit *>(m_control.data()))
        rich->undo();
}
