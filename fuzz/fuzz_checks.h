#pragma once

// What every fuzz entry point shares: a check that holds in any build, and a view that checks
// each visible effect of an import as it happens and keeps what the entry points compare.

#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/import_view.h"

#define PANDREL_FUZZ_CHECK(condition)                                          \
  do {                                                                         \
    if (!(condition)) ::pandrel::fuzz::Broken(#condition, __FILE__, __LINE__); \
  } while (false)

namespace pandrel::fuzz {

[[noreturn]] inline void Broken(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: does not hold: %s\n", file, line, condition);
  std::abort();
}

// A file of the process's own for entry points that read their input by name, in a folder that
// is removed when the process ends.
inline std::filesystem::path ScratchInputFile(std::string_view prefix, std::string_view name) {
  std::string folder =
      (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(folder.data()) == nullptr) Broken("mkdtemp", __FILE__, __LINE__);
  static std::string removed;
  removed = folder;
  std::atexit([] { std::filesystem::remove_all(removed); });
  return std::filesystem::path(folder) / name;
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

// The digits of a caption after its fixed words, as the record number they name.
inline std::int64_t CaptionNumber(std::string_view caption, std::string_view words) {
  PANDREL_FUZZ_CHECK(StartsWith(caption, words));
  const std::string_view digits = caption.substr(words.size());
  PANDREL_FUZZ_CHECK(!digits.empty() && digits.size() < 20);
  std::int64_t number = 0;
  for (const char digit : digits) {
    PANDREL_FUZZ_CHECK(digit >= '0' && digit <= '9');
    number = number * 10 + (digit - '0');
  }
  return number;
}

// Answers every question alike and checks each call against the ones before it.
class CheckingView final : public ImportView {
 public:
  explicit CheckingView(Answer answer) : answer_(answer) {}

  std::int64_t titles = 0;
  std::size_t last_title_size = 0;
  std::size_t longest_title_but_last = 0;
  std::int64_t blocks = 0;
  std::string shown_blocks;  // every block shown, one after the other
  std::vector<RunQuestion> questions;

  void TitleListed(std::string_view title) override {
    ++titles;
    longest_title_but_last = std::max(longest_title_but_last, last_title_size);
    last_title_size = title.size();
    PANDREL_FUZZ_CHECK(title.size() <= 32767);
  }
  void ProgressCaptionChanged(std::string_view caption) override {
    if (StartsWith(caption, "Getting Title ")) {
      PANDREL_FUZZ_CHECK(CaptionNumber(caption, "Getting Title ") == titles);
    } else {
      PANDREL_FUZZ_CHECK(CaptionNumber(caption, "Getting Record ") == ++records_);
    }
  }
  void RecordBlockShown(std::string_view block) override {
    ++blocks;
    shown_blocks += block;
  }
  void UpdateProgress(std::int64_t total, std::int64_t current) override {
    PANDREL_FUZZ_CHECK(total >= 0 && total <= 65535);
    PANDREL_FUZZ_CHECK(current >= 0);
  }
  void BusyPulse() override {}
  Answer AskAboutRun(const RunQuestion& question) override {
    questions.push_back(question);
    return answer_;
  }

 private:
  Answer answer_;
  std::int64_t records_ = 0;
};

}  // namespace pandrel::fuzz
