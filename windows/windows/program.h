#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>

#include "forms/form.h"
#include "pandrel/code_page.h"
#include "pandrel/import_session.h"
#include "pandrel/working_directory.h"

namespace pandrel {
class FileError;
}  // namespace pandrel

namespace windows {

class PandrelImportFileOpen;
class PandrelImport;
class PandrelBlink;
class PandrelImportFileSave;
class PandrelImportHelpMan;

// The program's five windows, the moves between them and the state they share. The windows know
// one another only through it. One instance lives as long as the program; a test builds a fresh
// one for each case.
class Program : public QObject {
  Q_OBJECT

 public:
  explicit Program(pandrel::WorkingDirectoryTable working_directory_table =
                       pandrel::PlatformWorkingDirectoryTable());
  ~Program() override;

  // What the Cardfile's texts are decoded in for the screen: the user's locale's, or the one the
  // command line names.
  pandrel::CodePage code_page = pandrel::CodePage::OfUserLocale();
  // Where the import manager's load puts the current directory.
  const pandrel::WorkingDirectoryTable working_directories;
  // The scratch file of the import manager loaded last: each load begins a new session. It
  // outlives the manager's unload, so that a Save As left open fails as for any missing file.
  std::optional<pandrel::ImportSession> import_session;

  // The full path of the chosen Cardfile, as the file selection's Select sets it.
  void SetImportPath(const QString& path) { import_path_ = path; }
  const QString& ImportPath() const { return import_path_; }
  std::filesystem::path ImportFilePath() const;
  // The name, without folder, of the file selected in the file selection window, as shown.
  QString SelectedFileName() const;

  // The file selection, loaded if need be, as it was left.
  void ShowFileSelection();
  // Chooses `path` in the file selection and selects it, as the user would: the program started
  // with a Cardfile to open.
  void OpenCardfile(const QString& path);
  void OpenImportManager();
  void OpenSaveAs();
  // The manual import tips come with a failed automatic import and go with a manual one.
  void ShowTips();
  void HideTips();
  // One busy pulse: the other windows repaint and their timers tick, their input waits. `frame`,
  // where given, paints within the pulse's millisecond.
  void Pulse(const std::function<void()>& frame = {});
  void EndPulse();
  // Save As moved the finished import to its place: the import manager forgets it and goes,
  // and the file selection comes back for the next Cardfile.
  void ImportSaved();

  // The loaded window of type F, or null: for tests and benchmarks, which drive the windows.
  template <class F>
  F* Loaded() const;

 signals:
  // Every window loaded, as it finishes loading; tests count busy pulses by it.
  void FormLoaded(forms::Form* form);

 private:
  QString import_path_;

  forms::FormSlot<PandrelImportFileOpen> pandrelImportFileOpen;
  forms::FormSlot<PandrelImport> pandrelImport;
  forms::FormSlot<PandrelBlink> pandrelBlink;
  forms::FormSlot<PandrelImportFileSave> pandrelImportFileSave;
  forms::FormSlot<PandrelImportHelpMan> pandrelImportHelpMan;
};

extern template PandrelImportFileOpen* Program::Loaded<PandrelImportFileOpen>() const;
extern template PandrelImport* Program::Loaded<PandrelImport>() const;
extern template PandrelBlink* Program::Loaded<PandrelBlink>() const;
extern template PandrelImportFileSave* Program::Loaded<PandrelImportFileSave>() const;
extern template PandrelImportHelpMan* Program::Loaded<PandrelImportHelpMan>() const;

// The file system path for a name the windows hold, and back, every byte kept
// (forms/file_names.h).
std::filesystem::path ToPath(const QString& name);
QString FromPath(const std::filesystem::path& path);
// A file system failure as the windows tell it: the file, then why.
QString FileErrorText(const pandrel::FileError& error);

}  // namespace windows
