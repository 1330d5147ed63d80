/*
 * Converts twips layouts into Qt child geometry.
 */
#include "windows/window_controls.h"

namespace windows {

void PlaceInside(forms::PictureBox* box, QWidget* child, int left, int top, int width, int height) {
  // Qt measures a child from its parent's outer corner, so the border's offset is added.
  const QPoint inner = box->contentsRect().topLeft();
  child->setGeometry(forms::TwipsRect(left, top, width, height).translated(inner));
}

}  // namespace windows
