#pragma once

class QComboBox;

namespace Module1 {

// Puts the combo box's text at the top of its list unless the first item already equals it
// (letter case counts). Earlier equal items stay where they are.
void AddHistory(QComboBox &combo);

} // namespace Module1
