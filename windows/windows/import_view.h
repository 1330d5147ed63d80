#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pandrel/import_events.h"

namespace pandrel {
struct ImportContext;
}  // namespace pandrel

namespace windows {

class PandrelImport;
class Program;

// How an import that ran to its end came out, for the import manager to show.
struct ImportEnd {
  bool succeeded = false;
  std::int64_t cards_saved = 0;
  // Why a failed automatic import failed, as its message box says it.
  QString failure;
};

// One import as the import manager shows it: runs it into the import session's scratch file and
// tells the window what to show of what the engine reports, title by title, record by record and
// pulse by pulse, and at the end every record block.
class ImportView final : public pandrel::ImportEvents,
                         public pandrel::RunJudge,
                         public pandrel::ImportPulse {
 public:
  ImportView(PandrelImport& window, Program& program);

  // Each returns how the import came out; nothing where it stopped, which the window was told.
  // The automatic import reads an object-format Cardfile by its structure.
  std::optional<ImportEnd> RunAutomaticImport();
  std::optional<ImportEnd> RunManualImport();

 private:
  void TitleListed(std::string_view title) override;
  void RecordWritten(pandrel::RecordPart part, std::int64_t record_number) override;
  void TextTaken(std::int64_t record_number, std::string_view text) override;
  void ProgressMoved(std::int64_t total, std::int64_t current) override;
  void Pulse() override;
  pandrel::Answer JudgeRun(const pandrel::DoubtfulRun& run) override;

  // Runs an import on the scratch file; false when it stopped.
  bool Run(const std::function<void(pandrel::ImportContext&)>& import);
  // Shows the window what came since it was last told, decoded: within a pulse, or before
  // anything else can run, a message box or the import's end.
  void ShowNews();
  QString FromCardfile(std::string_view text) const;

  PandrelImport& window_;
  Program& program_;
  // The blocks of the running import, for the completion's record display; the manual import's
  // blocks are laid out in their own way.
  bool manual_blocks_ = false;
  std::string collected_blocks_;

  // What the window has yet to show. Nothing can paint or read the window between two pulses,
  // so the news wait for the next one, where they cost none of the time the pulse waits anyway.
  struct RecordWrittenNews {
    pandrel::RecordPart part;
    std::int64_t record_number;
  };
  struct ProgressNews {
    std::int64_t total;
    std::int64_t current;
  };
  std::vector<std::string> new_titles_;
  std::optional<RecordWrittenNews> record_written_;
  std::optional<std::size_t> new_block_start_;  // the last block collected runs to the end
  std::optional<ProgressNews> progress_;
};

}  // namespace windows
