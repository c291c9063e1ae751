#pragma once

#include <memory>

class CFormLayout;
class QWidget;
class SearchControls;

// Places a search window's controls in five bands whenever the window is shown or resized:
// the three input rows, the one-row path list with the Clear button, and the result list.
// Works in twips; buttons keep a 600-wide column at the right. The labels are not moved.
class SearchWindowLayout
{
public:
    SearchWindowLayout();
    ~SearchWindowLayout();

    void Resize(QWidget &form, const SearchControls &ui);

    // Rounds to the nearest whole number, halves to the even neighbour.
    static int whole(double value);

private:
    CFormLayout &layout();

    std::unique_ptr<CFormLayout> Layout;
};
