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
#include "pandrel/import_events.h"
#include "pandrel/messages.h"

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
class CheckingView final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  enum class Blocks { Automatic, Manual };
  // With `builds_blocks`, every text taken is made into its record block, as a window does.
  CheckingView(Answer answer, Blocks kind, bool builds_blocks = true)
      : answer_(answer), kind_(kind), builds_blocks_(builds_blocks) {}

  std::int64_t titles = 0;
  std::size_t last_title_size = 0;
  std::size_t longest_title_but_last = 0;
  std::int64_t texts_taken = 0;
  std::int64_t records_written = 0;
  std::vector<messages::RunQuestion> questions;

  void TitleListed(std::string_view title) override {
    ++titles;
    longest_title_but_last = std::max(longest_title_but_last, last_title_size);
    last_title_size = title.size();
    PANDREL_FUZZ_CHECK(title.size() <= 32767);
  }
  void RecordWritten(RecordPart part, std::int64_t record_number) override {
    if (part == RecordPart::Title) {
      PANDREL_FUZZ_CHECK(record_number == titles);
    } else {
      PANDREL_FUZZ_CHECK(record_number == ++records_written);
    }
  }
  void TextTaken(std::int64_t record_number, std::string_view text) override {
    PANDREL_FUZZ_CHECK(record_number == ++texts_taken);
    PANDREL_FUZZ_CHECK(text.size() <= 32767);
    if (kind_ == Blocks::Manual) {
      // Taken before its record is written, and shown with its closing zero byte.
      PANDREL_FUZZ_CHECK(record_number == records_written + 1);
      PANDREL_FUZZ_CHECK(text.size() == 32767 || (!text.empty() && text.back() == '\0'));
    } else {
      PANDREL_FUZZ_CHECK(record_number == records_written);
    }
    if (!builds_blocks_) return;
    const std::string block = kind_ == Blocks::Manual
                                  ? messages::ManualRecordBlock(record_number, text)
                                  : messages::AutomaticRecordBlock(record_number, text);
    PANDREL_FUZZ_CHECK(block.find(text) != std::string::npos);
  }
  void ProgressMoved(std::int64_t total, std::int64_t current) override {
    PANDREL_FUZZ_CHECK(total >= 0 && total <= 65535);
    PANDREL_FUZZ_CHECK(current >= 0);
  }
  void Pulse() override {}
  Answer JudgeRun(const DoubtfulRun& run) override {
    questions.push_back(messages::MakeRunQuestion(run));
    return answer_;
  }

 private:
  Answer answer_;
  Blocks kind_;
  bool builds_blocks_;
};

}  // namespace pandrel::fuzz
