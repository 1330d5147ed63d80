#pragma once

#include <QPushButton>

#include "forms/file_lists.h"
#include "forms/form.h"

namespace windows {

class Program;

// pandrelImportFileOpen, the window the program starts with: drive, folder and Cardfile are
// chosen here, and Select checks the file and opens the import manager.
class PandrelImportFileOpen final : public forms::Form {
  Q_OBJECT

 public:
  explicit PandrelImportFileOpen(Program& program);

  // Chooses the drive, folder and file of `path` and presses Select, as the user would: the
  // program started with a Cardfile to open.
  void OpenCardfile(const QString& path);

 private:
  forms::DirectoryList* Dir1;
  forms::DriveList* Drive1;
  forms::FileList* File1;
  QPushButton* cmdOpen;

  void SelectClick();
  void Select(const QString& folder, const QString& name);

  Program& program_;
};

}  // namespace windows
