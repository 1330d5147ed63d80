/*
 * Records each message box, then replies with the next scripted code, or a default without one.
 */
#include "scripted_message_boxes.h"

namespace forms {

int ScriptedMessageBoxes::Show(const QString& text, int style, const QString& title) {
  shown_.push_back({text, style, title});
  if (next_ < answers_.size()) return answers_[next_++];
  return (style & msgbox::kButtonsMask) == msgbox::kOkOnly ? msgbox::kOk : msgbox::kCancel;
}

}  // namespace forms
