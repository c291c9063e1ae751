#pragma once

#include <QString>

#include <array>

class QMenu;
class QWidget;

// The popup menu `mnuWildCardOption` behind the button "特字": the wildcard matcher's special
// characters and operators, each appended to the end of the wildcard when chosen.
namespace WildCardMenu {

inline constexpr int ItemCount = 13;

// The caption of item `index` of `mnuWildCardOptionList` (0 to 12).
QString caption(int index);

// A never visible menu "WildCardOption" owned by `owner`, with the 13 items in order; each
// item's data is its index.
QMenu *create(QWidget *owner);

} // namespace WildCardMenu
