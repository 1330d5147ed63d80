#pragma once

#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <memory>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/paced_painting.h"

namespace windows {

class Program;
class ImportView;

// The width in twips of the filled part of the progress bar for `current` out of `total`:
// the share of 2775, rounded half to even, held in 16 bits. Without a total the bar is empty,
// or full once something is done.
int ProgressWidth(std::int64_t total, std::int64_t current);

// pandrelImport, the import manager: starts both imports, shows titles, record blocks and
// progress as its import view tells it, and leads on to Save As or back to the file selection.
class PandrelImport final : public forms::Form {
  Q_OBJECT

 public:
  explicit PandrelImport(Program& program);
  ~PandrelImport() override;
  PandrelImport(const PandrelImport&) = delete;
  PandrelImport& operator=(const PandrelImport&) = delete;

  // Forgets the import shown, as Cancel, Back and a save all do: nothing counted, listed or
  // displayed, nothing to save, both imports to be had. The scratch file is the caller's.
  void ForgetImport();

  void UpdateProgress(std::int64_t TRecords, std::int64_t CurrentRec);

  // While the pulses run, the window paints once a frame; otherwise on every change.
  bool PacesPaints() const;

  // Whether the blink has "Save as" out of sight at this moment.
  bool SaveAsBlanked() const;

  // What the import view shows of a running import, in plain text.
  void ShowTitle(const QString& title);
  // The caption of the record just written.
  void ShowRecordWritten(const QString& caption);
  // The block of the record just taken, laid out with the next frame.
  void ShowRecordBlock(const QString& block);
  // Every block of the import, once it is over.
  void ShowRecordDisplay(const QString& blocks);
  // One busy pulse: the other windows' turn, and this one's frame where one is due. `news`
  // shows what came since the last pulse, within this one's millisecond.
  void Pulse(const std::function<void()>& news);
  // Ends the pulses' pacing of repaints: the window paints on every change again, as it must
  // behind a message box and once the import is over.
  void PaintAsAlways();
  // The import stopped for `reason`: nothing of it may be saved.
  void ShowImportError(const QString& reason);

 protected:
  void OnUnload() override;
  // The window has no control box: the user cannot close it from its title bar.
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildControls();
  void Load();
  void ClearForImport();
  void ShowImported(std::int64_t cards_saved);
  void ImportClick();
  void ManualImportClick();
  void CancelClick();
  void BackClick();
  void SaveAsClick();
  void Blink();
  // Cancel and Back throw the import away; a scratch file they could not delete is named with
  // the reason, one that was not there needs no word.
  void RemoveScratchFile();
  void ShowProgressWidth(int twips);
  void SetProgressCaption(const QString& caption);
  // The news of the import for a screen reader (forms::Announce).
  void Announce(const QString& news);
  void AnnounceImported(std::int64_t cards_saved);

  // The controls, by the names the program knows them by.
  forms::Label* lblTitle;
  forms::Label* Label1;
  forms::PacedList* List1;
  forms::PacedTextBox* txtFileContents;
  forms::PictureBox* Picture2;
  forms::Label* Label2;
  QPushButton* cmdImport;
  QPushButton* cmdCancel;
  forms::BlinkingButton* cmdSave;
  forms::CommandButton* cmdManImport;
  forms::PictureBox* PicLogo;
  forms::PictureBox* Picture4;
  forms::Label* lblImportFile;
  forms::PictureBox* Picture5;
  forms::Label* lblGettingRecord;
  forms::PictureBox* PicProgress;
  forms::Label* lblYellow;
  QTimer* Timer1;

  Program& program_;
  forms::PaintPacing* pacing_;
  std::unique_ptr<ImportView> import_view_;
};

}  // namespace windows
