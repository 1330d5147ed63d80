#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "pandrel/card_record.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/import_events.h"
#include "pandrel/import_passes.h"
#include "pandrel/record_fields.h"
#include "pandrel/record_stores.h"

namespace windows::testing {

// An engine view that shows nothing and answers questions from a list, then Cancel.
class AnsweringView final : public pandrel::ImportEvents,
                            public pandrel::RunJudge,
                            public pandrel::ImportPulse {
 public:
  explicit AnsweringView(std::vector<pandrel::Answer> answers)
      : answers_(answers.begin(), answers.end()) {}

  void TitleListed(std::string_view) override {}
  void RecordWritten(pandrel::RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  pandrel::Answer JudgeRun(const pandrel::DoubtfulRun&) override {
    if (answers_.empty()) return pandrel::Answer::Cancel;
    const pandrel::Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

 private:
  std::deque<pandrel::Answer> answers_;
};

// What the engine's own imports write for `cardfile`, to hold a window's scratch file against:
// the automatic import, or the manual one with its questions answered in turn by `answers`.
inline std::string EngineRecords(const std::filesystem::path& cardfile, bool manual,
                                 std::vector<pandrel::Answer> answers) {
  pandrel::MemoryRecordStore store;
  AnsweringView view(std::move(answers));
  pandrel::ImportContext context(store, view);
  if (manual) {
    pandrel::ImportFile(cardfile, pandrel::ImportMode::Manual, context);
  } else {
    pandrel::ImportFile(cardfile, pandrel::ImportMode::Automatic, context);
  }
  return store.bytes();
}
inline std::string AutomaticRecords(const std::filesystem::path& cardfile) {
  return EngineRecords(cardfile, false, {});
}
inline std::string ManualRecords(const std::filesystem::path& cardfile,
                                 std::vector<pandrel::Answer> answers = {}) {
  return EngineRecords(cardfile, true, std::move(answers));
}

}  // namespace windows::testing
