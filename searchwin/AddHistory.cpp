#include "AddHistory.h"

#include <QComboBox>

namespace {

constexpr int keywordModeRole = Qt::UserRole;

} // namespace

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

void AddHistory(QComboBox &combo, KeywordMode mode)
{
    AddHistory(combo);
    combo.setItemData(0, int(mode), keywordModeRole);
}

KeywordMode historyMode(const QComboBox &combo, int index)
{
    const QVariant mode = combo.itemData(index, keywordModeRole);
    switch (mode.isValid() ? mode.toInt() : -1) {
    case int(KeywordMode::WholeWord):
        return KeywordMode::WholeWord;
    case int(KeywordMode::RegularExpression):
        return KeywordMode::RegularExpression;
    default:
        return KeywordMode::Plain;
    }
}

} // namespace Module1
