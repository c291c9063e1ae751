#pragma once

#include "KeywordMode.h"

class QComboBox;

namespace Module1 {

// Puts the combo box's text at the top of its list unless the first item already equals it
// (letter case counts). Earlier equal items stay where they are.
void AddHistory(QComboBox &combo);
// The keyword history: the same for the text, and the first item then remembers the mode the
// keyword is searched in (the latest, when the text was searched before in another mode).
void AddHistory(QComboBox &combo, KeywordMode mode);
// The mode an item of the keyword history was last searched in (plain for an item without one).
KeywordMode historyMode(const QComboBox &combo, int index);

} // namespace Module1
