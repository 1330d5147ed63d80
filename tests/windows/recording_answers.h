#pragma once

#include <deque>
#include <vector>

#include "pandrel/import_view.h"

namespace windows::testing {

// An engine view that shows nothing and answers questions from a list, then Cancel.
class AnsweringView final : public pandrel::ImportView {
 public:
  explicit AnsweringView(std::vector<pandrel::Answer> answers)
      : answers_(answers.begin(), answers.end()) {}

  void TitleListed(std::string_view) override {}
  void ProgressCaptionChanged(std::string_view) override {}
  void RecordBlockShown(std::string_view) override {}
  void UpdateProgress(std::int64_t, std::int64_t) override {}
  void BusyPulse() override {}
  pandrel::Answer AskAboutRun(const pandrel::RunQuestion&) override {
    if (answers_.empty()) return pandrel::Answer::Cancel;
    const pandrel::Answer answer = answers_.front();
    answers_.pop_front();
    return answer;
  }

 private:
  std::deque<pandrel::Answer> answers_;
};

}  // namespace windows::testing
