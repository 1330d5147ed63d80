#pragma once

#include <QLineEdit>
#include <QPushButton>

#include "forms/controls.h"
#include "forms/file_lists.h"
#include "forms/form.h"

namespace windows {

class Program;

// pandrelImportFileSave, Save As: gives the finished card record file its folder and name.
class PandrelImportFileSave final : public forms::Form {
  Q_OBJECT

 public:
  explicit PandrelImportFileSave(Program& program);

 private:
  forms::Label* Label3;
  QLineEdit* txtFileDelete;
  QPushButton* cmdOkay;
  forms::Label* Label1;
  forms::DirectoryList* Dir1;
  forms::Label* Label2;
  forms::DriveList* Drive1;

  void OkayClick();

  Program& program_;
};

}  // namespace windows
