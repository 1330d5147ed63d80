#pragma once

#include <QPushButton>
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

#include "forms/controls.h"
#include "forms/form.h"
#include "forms/paced_painting.h"
#include "pandrel/import_events.h"

namespace pandrel {
struct ImportContext;
}  // namespace pandrel

namespace windows {

class Program;
class BlinkingButton;

// The width in twips of the filled part of the progress bar for `current` out of `total`:
// the share of 2775, rounded half to even, held in 16 bits. Without a total the bar is empty,
// or full once something is done.
int ProgressWidth(std::int64_t total, std::int64_t current);

// pandrelImport, the import manager: runs both imports, shows titles, record blocks and
// progress, and leads on to Save As or back to the file selection.
class PandrelImport final : public forms::Form,
                            public pandrel::ImportEvents,
                            public pandrel::RunJudge,
                            public pandrel::ImportPulse {
  Q_OBJECT

 public:
  explicit PandrelImport(Program& program);

  // Forgets the import shown, as Cancel, Back and a save all do: nothing counted, listed or
  // displayed, nothing to save, both imports to be had. The scratch file is the caller's.
  void ForgetImport();

  void UpdateProgress(std::int64_t TRecords, std::int64_t CurrentRec);

  // While the pulses run, the window paints once a frame; otherwise on every change.
  bool PacesPaints() const;

  // Whether the blink has "Save as" out of sight at this moment.
  bool SaveAsBlanked() const;

 protected:
  void OnUnload() override;
  // The window has no control box: the user cannot close it from its title bar.
  void closeEvent(QCloseEvent* event) override;

 private:
  void TitleListed(std::string_view title) override;
  void RecordWritten(pandrel::RecordPart part, std::int64_t record_number) override;
  void TextTaken(std::int64_t record_number, std::string_view text) override;
  void ProgressMoved(std::int64_t total, std::int64_t current) override;
  void Pulse() override;
  pandrel::Answer JudgeRun(const pandrel::DoubtfulRun& run) override;

  void BuildControls();
  void Load();
  void ImportClick();
  void ManualImportClick();
  void CancelClick();
  void BackClick();
  void SaveAsClick();
  void Blink();
  // Runs an import on the scratch file; false when it stopped, which it has shown.
  bool RunImport(const std::function<void(pandrel::ImportContext&)>& import);
  void ShowImportError(const QString& reason);
  // Cancel and Back throw the import away; a scratch file they could not delete is named with
  // the reason, one that was not there needs no word.
  void RemoveScratchFile();
  // Ends the pulses' pacing of repaints (Pulse): the window paints on every change again, as
  // it must behind a message box and once the import is over.
  void PaintAsAlways();
  // The completion's record display: every block the import collected, given up afterwards.
  void ShowAllBlocks(std::string& collected);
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
  QPushButton* cmdSave;
  QPushButton* cmdManImport;
  forms::PictureBox* PicLogo;
  forms::PictureBox* Picture4;
  forms::Label* lblImportFile;
  forms::PictureBox* Picture5;
  forms::Label* lblGettingRecord;
  forms::PictureBox* PicProgress;
  forms::Label* lblYellow;
  QTimer* Timer1;

  Program& program_;
  BlinkingButton* save_button_;          // cmdSave
  forms::CommandButton* manual_button_;  // cmdManImport
  forms::PaintPacing* pacing_;
  // The blocks of the running import, for the completion's record display; the manual import's
  // blocks are laid out in their own way.
  bool manual_blocks_ = false;
  std::string collected_blocks_;
};

}  // namespace windows
