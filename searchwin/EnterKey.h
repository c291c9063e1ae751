#pragma once

#include <QObject>

#include <functional>

class QKeyEvent;

// Enter on the main keys or the keypad, without other modifiers.
bool isPlainEnter(const QKeyEvent &key);

// Calls an action for a plain Enter on the widget it watches, and takes the key.
class EnterKeyFilter : public QObject
{
public:
    EnterKeyFilter(QObject *parent, std::function<void()> action);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_action;
};
