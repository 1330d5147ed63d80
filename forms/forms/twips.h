#pragma once

#include <QRect>

class QWidget;

namespace forms {

// Window layouts are designed in twips; 15 twips make one logical pixel at 96 dpi, and Qt scales
// logical pixels on high-density screens.
inline constexpr int kTwipsPerPixel = 15;

// Nearest pixel, halves away from zero.
constexpr int TwipsToPixels(int twips) {
  return twips >= 0 ? (twips + kTwipsPerPixel / 2) / kTwipsPerPixel
                    : -((-twips + kTwipsPerPixel / 2) / kTwipsPerPixel);
}
constexpr int PixelsToTwips(int pixels) {
  return pixels * kTwipsPerPixel;
}

QRect TwipsRect(int left, int top, int width, int height);

// Places a control inside its container.
void PlaceTwips(QWidget* widget, int left, int top, int width, int height);

}  // namespace forms
