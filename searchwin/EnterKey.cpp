/*
 * Recognises a plain Enter press and runs a stored action in place of the widget's own handling.
 */
#include "EnterKey.h"

#include <QKeyEvent>

#include <utility>

bool isPlainEnter(const QKeyEvent &key)
{
    // The keypad's Enter carries KeypadModifier, so that bit is masked out before the test for no
    // modifiers.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

EnterKeyFilter::EnterKeyFilter(QObject *parent, std::function<void()> action)
    : QObject(parent)
    , m_action(std::move(action))
{
}

bool EnterKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress || !isPlainEnter(*static_cast<QKeyEvent *>(event)))
        return QObject::eventFilter(watched, event);
    m_action();
    return true;
}
