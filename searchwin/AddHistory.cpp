#include "AddHistory.h"

#include <QComboBox>

namespace Module1 {

void AddHistory(QComboBox &combo)
{
    const QString text = combo.currentText();
    const QString first = combo.count() > 0 ? combo.itemText(0) : QString();
    if (text == first)
        return;
    // Inserting may change the current item; the edited text stays what it was.
    combo.insertItem(0, text);
    if (combo.currentText() != text)
        combo.setEditText(text);
}

} // namespace Module1
