/*
 * Converts between twips and pixels, separately for each axis, using the logical DPI of the screen
 * the widget is on. A null widget, or one without a screen, uses the primary screen, and with no
 * screen at all 96 dpi is assumed.
 */
#include "Twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace Twips {

namespace {

constexpr double twipsPerInch = 1440.0;

const QScreen *screenOf(const QWidget *widget)
{
    const QScreen *screen = widget ? widget->screen() : nullptr;
    return screen ? screen : QGuiApplication::primaryScreen();
}

double dpiX(const QWidget *widget)
{
    const QScreen *screen = screenOf(widget);
    return screen ? screen->logicalDotsPerInchX() : 96.0;
}

double dpiY(const QWidget *widget)
{
    const QScreen *screen = screenOf(widget);
    return screen ? screen->logicalDotsPerInchY() : 96.0;
}

} // namespace

int toPixelsX(const QWidget *widget, double twips)
{
    // At 96 dpi a pixel is 15 twips: 100 twips give 6.67, rounded to 7. Halves round away from
    // zero.
    return int(std::lround(twips * dpiX(widget) / twipsPerInch));
}

int toPixelsY(const QWidget *widget, double twips)
{
    return int(std::lround(twips * dpiY(widget) / twipsPerInch));
}

double fromPixelsX(const QWidget *widget, int pixels)
{
    return pixels * twipsPerInch / dpiX(widget);
}

double fromPixelsY(const QWidget *widget, int pixels)
{
    return pixels * twipsPerInch / dpiY(widget);
}

} // namespace Twips
