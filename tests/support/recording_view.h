#pragma once

// An import's surroundings that record every event and pulse in order, as the texts a window
// shows for them, and answer the manual import's questions from a script, so a test can assert
// on the whole sequence of visible effects.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pandrel/import_events.h"
#include "pandrel/messages.h"

namespace pandrel {

inline void PrintTo(Answer answer, std::ostream* out) {
  *out << (answer == Answer::Yes ? "Yes" : answer == Answer::No ? "No" : "Cancel");
}

}  // namespace pandrel

namespace pandrel::testing {

struct ViewEvent {
  enum class Kind { Title, Caption, Block, Progress, Pulse, Question };

  Kind kind;
  std::string text;  // the title, caption, block or question text
  std::int64_t total = 0;
  std::int64_t current = 0;

  static ViewEvent Title(std::string_view t) { return {Kind::Title, std::string(t)}; }
  static ViewEvent Caption(std::string_view t) { return {Kind::Caption, std::string(t)}; }
  static ViewEvent Block(std::string_view t) { return {Kind::Block, std::string(t)}; }
  static ViewEvent Progress(std::int64_t t, std::int64_t c) { return {Kind::Progress, {}, t, c}; }
  static ViewEvent Pulse() { return {Kind::Pulse, {}}; }
  static ViewEvent Question(std::string_view t) { return {Kind::Question, std::string(t)}; }

  bool operator==(const ViewEvent&) const = default;

  // Readable failure messages: control bytes (CR, LF, 0x00) are shown escaped.
  friend void PrintTo(const ViewEvent& event, std::ostream* out) {
    static constexpr const char* kNames[] = {"Title",    "Caption", "Block",
                                             "Progress", "Pulse",   "Question"};
    *out << kNames[static_cast<int>(event.kind)];
    if (event.kind == Kind::Progress) *out << "(" << event.total << ", " << event.current << ")";
    if (event.text.empty()) return;
    *out << " \"";
    for (const char c : event.text) {
      const auto code = static_cast<unsigned char>(c);
      if (code >= 0x20 && code < 0x7F) {
        *out << c;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02X", code);
        *out << escaped;
      }
    }
    *out << "\"";
  }
};

class RecordingView final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  // The record blocks a text taken is shown in: the manual import's have their own layout.
  enum class Blocks { Automatic, Manual };

  Blocks blocks = Blocks::Automatic;
  std::vector<ViewEvent> events;
  std::vector<messages::RunQuestion> questions;
  std::vector<std::pair<std::int64_t, std::int64_t>> cuts;  // record number, text length
  // Answers for JudgeRun, first to last; once they run out every question is cancelled.
  std::deque<Answer> answers;

  void TitleListed(std::string_view title) override { events.push_back(ViewEvent::Title(title)); }
  void RecordWritten(RecordPart part, std::int64_t record_number) override {
    events.push_back(ViewEvent::Caption(messages::ProgressCaption(part, record_number).view()));
  }
  void TextTaken(std::int64_t record_number, std::string_view text) override {
    events.push_back(ViewEvent::Block(blocks == Blocks::Manual
                                          ? messages::ManualRecordBlock(record_number, text)
                                          : messages::AutomaticRecordBlock(record_number, text)));
  }
  void ProgressMoved(std::int64_t total, std::int64_t current) override {
    events.push_back(ViewEvent::Progress(total, current));
  }
  void Pulse() override { events.push_back(ViewEvent::Pulse()); }
  void TextCut(std::int64_t record_number, std::int64_t length) override {
    cuts.emplace_back(record_number, length);
  }
  Answer JudgeRun(const DoubtfulRun& run) override {
    messages::RunQuestion question = messages::MakeRunQuestion(run);
    events.push_back(ViewEvent::Question(question.text));
    questions.push_back(std::move(question));
    if (answers.empty()) return Answer::Cancel;
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  // Every record block shown, one after the other: what a window's record display collects.
  std::string CollectedBlocks() const {
    std::string collected;
    for (const auto& event : events) {
      if (event.kind == ViewEvent::Kind::Block) collected += event.text;
    }
    return collected;
  }

  // The recorded events of one kind: their texts, or (total, current) for progress.
  std::vector<std::string> Texts(ViewEvent::Kind kind) const {
    std::vector<std::string> texts;
    for (const auto& event : events) {
      if (event.kind == kind) texts.push_back(event.text);
    }
    return texts;
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> Progress() const {
    std::vector<std::pair<std::int64_t, std::int64_t>> calls;
    for (const auto& event : events) {
      if (event.kind == ViewEvent::Kind::Progress) calls.emplace_back(event.total, event.current);
    }
    return calls;
  }
  std::size_t Count(ViewEvent::Kind kind) const {
    std::size_t count = 0;
    for (const auto& event : events) count += event.kind == kind ? 1 : 0;
    return count;
  }
};

}  // namespace pandrel::testing
