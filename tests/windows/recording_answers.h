#pragma once

#include <deque>
#include <vector>

#include "pandrel/import_events.h"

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

}  // namespace windows::testing
