#pragma once

class QWidget;

// Windows and controls are placed in twips: 1440 per logical inch of the window's screen.
namespace Twips {

int toPixelsX(const QWidget *widget, double twips);
int toPixelsY(const QWidget *widget, double twips);
double fromPixelsX(const QWidget *widget, int pixels);
double fromPixelsY(const QWidget *widget, int pixels);

} // namespace Twips
