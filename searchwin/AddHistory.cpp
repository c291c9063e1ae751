#include "AddHistory.h"

#include <QComboBox>

namespace Module1 {

void AddHistory(QComboBox &combo)
{
    const QString text = combo.currentText();
    const QString first = combo.count() > 0 ? combo.itemText(0) : QString();
    if (text != first)
        combo.insertItem(0, text);
    // The first item, the newest, is the current one, so the list opens at it; its text is
    // the edited text, which stays what it was.
    if (combo.currentIndex() != 0)
        combo.setCurrentIndex(0);
    if (combo.currentText() != text)
        combo.setEditText(text);
}

} // namespace Module1
