#pragma once

#include "KeywordMode.h"

#include <QObject>
#include <QPalette>

class QAction;
class QComboBox;
class QIcon;

// The keyword box's two mode toggles, whole word and regular expression, drawn inside its
// trailing edge as editors' find bars do; Alt+W and Alt+R toggle them from anywhere in the
// window. At most one is on; none (plain text) is the default. While one is on, its toggle is
// filled, the box is tinted in that mode's colour and an empty box names the mode.
class KeywordModeToggles : public QObject
{
    Q_OBJECT

public:
    explicit KeywordModeToggles(QComboBox &keyWordBox);

    KeywordMode mode() const { return m_mode; }
    void setMode(KeywordMode mode);

    QAction *wholeWord() const { return m_wholeWord; }
    QAction *regularExpression() const { return m_regularExpression; }

private:
    QAction *makeToggle(const char *name, const QString &toolTip, int key);
    void toggled(QAction *toggle, bool on);
    // Icons, tint and placeholder as the mode is.
    void show();

    QComboBox &m_box;
    QAction *m_wholeWord = nullptr;
    QAction *m_regularExpression = nullptr;
    KeywordMode m_mode = KeywordMode::Plain;
    bool m_showing = false;
};
