#pragma once

#include <QObject>
#include <QString>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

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

  // What the Cardfile's texts are decoded in for the screen: the user's locale's, unless the
  // command line names another.
  void DecodeTextsIn(const pandrel::CodePage& code_page) { code_page_ = code_page; }
  const pandrel::CodePage& TextCodePage() const { return code_page_; }

  // The full path of the chosen Cardfile, as the file selection's Select sets it.
  void SetImportPath(const QString& path) { import_path_ = path; }
  const QString& ImportPath() const { return import_path_; }
  std::filesystem::path ImportFilePath() const;
  // The name of the chosen Cardfile, without folder, as the windows show it.
  QString ImportFileName() const;

  // A new scratch file for the import manager's load: the working-directory rule chooses its
  // folder. The session outlives the manager's unload, so that a Save As left open fails as for
  // any missing file.
  const pandrel::ImportSession& BeginImportSession();
  // The session the import manager began last; none before its first load.
  const pandrel::ImportSession* CurrentImportSession() const;
  // Where Save As starts: the folder of the scratch file, wherever the current directory is now.
  QString SaveAsFolder() const;
  // What an ending that cannot wait for the windows must remove: the scratch file, and the folder
  // it lies in where that folder was made for it (none of the working-directory rule's own).
  std::vector<std::filesystem::path> ScratchPaths() const;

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
  // One busy pulse: the other windows repaint and their timers tick, their input waits.
  // `within`, where given, runs within the pulse's millisecond, before its message loop.
  void Pulse(const std::function<void()>& within = {});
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
  pandrel::CodePage code_page_ = pandrel::CodePage::OfUserLocale();
  const pandrel::WorkingDirectoryTable working_directories_;
  std::optional<pandrel::ImportSession> import_session_;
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
