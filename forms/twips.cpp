/*
 * Turns rectangles given in twips into pixels, converting each of the four numbers separately,
 * position and size alike.
 */
#include "forms/twips.h"

#include <QWidget>

namespace forms {

QRect TwipsRect(int left, int top, int width, int height) {
  return QRect(TwipsToPixels(left), TwipsToPixels(top), TwipsToPixels(width),
               TwipsToPixels(height));
}

void PlaceTwips(QWidget* widget, int left, int top, int width, int height) {
  widget->setGeometry(TwipsRect(left, top, width, height));
}

}  // namespace forms
