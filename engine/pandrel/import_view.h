#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pandrel {

enum class Answer { Yes, No, Cancel };

// What the manual import asks about a doubtful run. `text` and `title` are the message box's,
// byte for byte; `position` is that of the zero byte closing the run, `length` the run's length
// with that zero byte.
struct RunQuestion {
  std::string text;
  std::string title;
  std::int64_t position = 0;
  std::int64_t length = 0;
};

// Every visible effect of an import pass, in the order the pass causes them. The import manager
// window shows them on its controls; the command and the tests record them. Texts are the
// Cardfile's bytes in its code page, 0x00 included.
class ImportView {
 public:
  virtual ~ImportView() = default;

  virtual void TitleListed(std::string_view title) = 0;
  // The progress caption, e.g. "Getting Title 7", shown on both layers of the progress bar.
  virtual void ProgressCaptionChanged(std::string_view caption) = 0;
  // The one record block the record display shows now.
  virtual void RecordBlockShown(std::string_view block) = 0;
  // False where no record display exists: the passes then neither build the blocks nor collect
  // them, which for a big Cardfile is as much text again as the file holds.
  virtual bool ShowsRecordBlocks() const { return true; }
  virtual void UpdateProgress(std::int64_t total, std::int64_t current) = 0;
  // Lets the windows repaint and their timers tick before the pass goes on.
  virtual void BusyPulse() = 0;
  virtual Answer AskAboutRun(const RunQuestion& question) = 0;
  // A text longer than a record's field was stored: only its first 300 bytes are kept.
  virtual void TextCut(std::int64_t /*record_number*/, std::int64_t /*length*/) {}
};

// State the imports share with the windows: the counter of saved texts, which is also the
// record number of the latest one.
struct ImportState {
  std::int64_t CardsSaved = 0;
};

}  // namespace pandrel
