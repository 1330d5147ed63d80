#pragma once

#include <cstdint>
#include <string_view>

namespace pandrel {

// The part of a card record that a pass has just written.
enum class RecordPart { Title, Contents };

// Every visible effect of an import pass, in the order the pass causes them, as facts: whoever
// shows them builds the texts. Texts are the Cardfile's bytes, 0x00 included.
class ImportEvents {
 public:
  virtual ~ImportEvents() = default;

  virtual void TitleListed(std::string_view title) = 0;
  virtual void RecordWritten(RecordPart part, std::int64_t record_number) = 0;
  // The text a record was made of: the automatic import's text, or the manual import's run with
  // its closing zero byte, up to the longest a record display shows.
  virtual void TextTaken(std::int64_t record_number, std::string_view text) = 0;
  virtual void ProgressMoved(std::int64_t total, std::int64_t current) = 0;
  // A text longer than a record's field was stored: only its first 300 bytes are kept.
  virtual void TextCut(std::int64_t /*record_number*/, std::int64_t /*length*/) {}
};

enum class Answer { Yes, No, Cancel };

// A run between zero bytes that the manual import cannot judge by its length alone.
struct DoubtfulRun {
  std::string_view bytes;             // the run, its closing zero byte included
  std::int64_t closing_position = 0;  // 1-based, in the Cardfile
  std::int64_t length = 0;            // with the closing zero byte
};

// Decides whether a doubtful run is a card's text.
class RunJudge {
 public:
  virtual ~RunJudge() = default;
  virtual Answer JudgeRun(const DoubtfulRun& run) = 0;
};

// The pause between cards, in which the windows repaint and their timers tick.
class ImportPulse {
 public:
  virtual ~ImportPulse() = default;
  virtual void Pulse() = 0;
};

}  // namespace pandrel
