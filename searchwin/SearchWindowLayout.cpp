#include "SearchWindowLayout.h"

#include "CFormLayout.h"
#include "SearchControls.h"
#include "Twips.h"

#include <QComboBox>
#include <QListView>
#include <QPushButton>

#include <cmath>

namespace {

// A control's place in twips, measured as it stands.
struct Place
{
    double left, top, width, height;
};

Place measure(const QWidget &form, const QWidget &control)
{
    return {Twips::fromPixelsX(&form, control.x()), Twips::fromPixelsY(&form, control.y()),
            Twips::fromPixelsX(&form, control.width()), Twips::fromPixelsY(&form, control.height())};
}

// Left, top and width in twips; the height is the control's own in pixels.
void placeRow(const QWidget &form, QWidget &control, double left, double top, double width, int heightPixels)
{
    control.setGeometry(Twips::toPixelsX(&form, left), Twips::toPixelsY(&form, top),
                        Twips::toPixelsX(&form, width), heightPixels);
}

int ownHeight(const QComboBox &combo)
{
    return combo.sizeHint().height();
}

} // namespace

SearchWindowLayout::SearchWindowLayout() = default;
SearchWindowLayout::~SearchWindowLayout() = default;

int SearchWindowLayout::whole(double value)
{
    return int(std::nearbyint(value)); // the default rounding mode: to nearest, ties to even
}

CFormLayout &SearchWindowLayout::layout()
{
    if (!Layout)
        Layout = std::make_unique<CFormLayout>();
    return *Layout;
}

void SearchWindowLayout::Resize(QWidget &form, const SearchControls &ui)
{
    CFormLayout &lay = layout();
    lay.SetForm(&form);
    const double W = Twips::fromPixelsX(&form, form.width());
    const double H = Twips::fromPixelsY(&form, form.height());

    // A row's combo box, then its button filling the strip to the right edge, from the
    // row's top to the combo box's bottom.
    const auto buttonBeside = [&](QWidget &button, const Place &combo, int top) {
        lay.SetControl(&button);
        lay.Anchor(top, whole(combo.left + combo.width), 0, whole(H - (combo.top + combo.height)));
    };

    placeRow(form, *ui.ComboPathBox, 1200, 0, std::abs(W - 1800), ownHeight(*ui.ComboPathBox));
    const Place path = measure(form, *ui.ComboPathBox);
    buttonBeside(*ui.CommandPathView, path, 0);
    const int y1 = whole(path.height);

    placeRow(form, *ui.ComboWildCard, 1200, y1, std::abs(W - 1800), ownHeight(*ui.ComboWildCard));
    const Place wildCard = measure(form, *ui.ComboWildCard);
    buttonBeside(*ui.CommandWildCardOption, wildCard, y1);
    const int y2 = whole(y1 + wildCard.height);

    const int keyWordHeight = ownHeight(*ui.ComboKeyWord);
    placeRow(form, *ui.CheckCompare, 1200, y2, 300, keyWordHeight);
    placeRow(form, *ui.ComboKeyWord, 1500, y2, std::abs(W - 2100), keyWordHeight);
    const Place keyWord = measure(form, *ui.ComboKeyWord);
    buttonBeside(*ui.CommandRun, keyWord, y2);
    const int y3 = whole(y2 + keyWord.height);

    lay.SetControl(ui.ListHitPathBox);
    lay.Anchor(y3, 0, 600, whole(H - (y3 + 240)));
    const Place hitPath = measure(form, *ui.ListHitPathBox);
    buttonBeside(*ui.CommandClear, hitPath, y3);
    const int y4 = whole(y3 + hitPath.height);

    lay.SetControl(ui.ListMain);
    lay.Anchor(y4, 0, 0, 0);
}
