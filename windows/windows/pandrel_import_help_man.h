#pragma once

#include "forms/controls.h"
#include "forms/form.h"

namespace windows {

// pandrelImportHelpMan, the manual import tips: fixed text on a yellow panel, nothing else.
class PandrelImportHelpMan final : public forms::Form {
  Q_OBJECT

 public:
  PandrelImportHelpMan();

 private:
  forms::PictureBox* Picture1;
  forms::Label* Label1;
  forms::Label* Label2;
  forms::Label* Label3;
};

}  // namespace windows
