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

#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"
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

// What one input may cost, so that one worker runs at least a thousand inputs a second: at most
// `longest` bytes, and at most the cards a full index of that size holds. A larger count is cut
// down to it, so that a 5-byte input announcing 65,535 cards costs what a few hundred do, while
// a count beyond the file stays possible. An object-format file has its count 4 bytes further on;
// the count where an MGC file has it is bounded as well, since the automatic import reads it
// there whatever the signature.
inline Cardfile BoundedCardfile(const std::uint8_t* data, std::size_t size, std::size_t longest) {
  const auto most_cards = static_cast<unsigned>(longest / format::kIndexEntrySize);
  std::vector<std::uint8_t> bytes(data, data + std::min(size, longest));
  const auto bound = [&bytes, most_cards](std::size_t offset) {
    if (bytes.size() >= offset + 2 &&
        static_cast<unsigned>(bytes[offset] | bytes[offset + 1] << 8) > most_cards) {
      bytes[offset] = static_cast<std::uint8_t>(most_cards & 0xFF);
      bytes[offset + 1] = static_cast<std::uint8_t>(most_cards >> 8);
    }
  };
  bound(format::kCardCountOffset);
  const std::string_view signature = format::kObjectCardfileSignature;
  if (bytes.size() >= signature.size() &&
      std::equal(signature.begin(), signature.end(), bytes.begin())) {
    bound(format::kObjectCardCountOffset);
  }
  return Cardfile(std::move(bytes));
}

// Answers every question alike and checks each call against the ones before it.
class CheckingView final : public ImportView {
 public:
  explicit CheckingView(Answer answer, bool shows_blocks = true)
      : answer_(answer), shows_blocks_(shows_blocks) {}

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
    PANDREL_FUZZ_CHECK(shows_blocks_);
    ++blocks;
    shown_blocks += block;
  }
  bool ShowsRecordBlocks() const override { return shows_blocks_; }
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
  bool shows_blocks_;
  std::int64_t records_ = 0;
};

}  // namespace pandrel::fuzz
