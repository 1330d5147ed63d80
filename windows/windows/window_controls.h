#pragma once

#include <QString>
#include <QWidget>

#include "forms/controls.h"
#include "forms/twips.h"

namespace windows {

// Controls carry their designed names, so code and tests find them by those names.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// Places a control inside a picture box, in twips from the inner edge of the box's border.
void PlaceInside(forms::PictureBox* box, QWidget* child, int left, int top, int width, int height);

}  // namespace windows
