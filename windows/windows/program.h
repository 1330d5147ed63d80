#pragma once

#include <QObject>
#include <QString>
#include <filesystem>

#include "forms/form.h"
#include "pandrel/code_page.h"
#include "pandrel/working_directory.h"

namespace windows {

class PandrelImportFileOpen;
class PandrelImport;
class PandrelBlink;
class PandrelImportFileSave;
class PandrelImportHelpMan;

// The program's five windows and the state they share. One instance lives as long as the
// program; a test builds a fresh one for each case.
class Program : public QObject {
  Q_OBJECT

 public:
  explicit Program(pandrel::WorkingDirectoryTable working_directories =
                       pandrel::PlatformWorkingDirectoryTable());
  ~Program() override;

  // The full path of the chosen Cardfile; written only by Select.
  QString ImportPath;
  // What the Cardfile's texts are decoded in for the screen: the user's locale's, or the one the
  // command line names.
  pandrel::CodePage code_page = pandrel::CodePage::OfUserLocale();
  // Where the import manager's load puts the current directory.
  const pandrel::WorkingDirectoryTable working_directories;

  forms::FormSlot<PandrelImportFileOpen> pandrelImportFileOpen;
  forms::FormSlot<PandrelImport> pandrelImport;
  forms::FormSlot<PandrelBlink> pandrelBlink;
  forms::FormSlot<PandrelImportFileSave> pandrelImportFileSave;
  forms::FormSlot<PandrelImportHelpMan> pandrelImportHelpMan;

  // The name, without folder, of the file selected in the file selection window.
  QString SelectedFileName() const;
  std::filesystem::path ImportFilePath() const;

 signals:
  // Every window loaded, as it finishes loading; tests count busy pulses by it.
  void FormLoaded(forms::Form* form);
};

// The file system path for a name shown in the windows, and back.
std::filesystem::path ToPath(const QString& name);
QString FromPath(const std::filesystem::path& path);

}  // namespace windows
