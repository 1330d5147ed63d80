#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "pandrel/card_record_writer.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"

namespace pandrel {

// Where a Cardfile format keeps its card count and its index.
struct CardfileLayout {
  std::size_t count_offset = format::kCardCountOffset;
  std::size_t index_offset = format::kIndexOffset;
};
inline constexpr CardfileLayout kMgcLayout{};
inline constexpr CardfileLayout kRrgLayout{format::kObjectCardCountOffset,
                                           format::kObjectIndexOffset};

struct TitlePassResult {
  std::int64_t CardCount = 0;
  // Where the text passes start: one past the last title's zero byte, 0 without cards.
  std::int64_t ScanPosition = 0;
  // Where the byte scan starts without cards: the position after the header.
  std::int64_t FirstBytePastHeader = format::kFirstBytePastHeader;
};

// Lists every title, writes it as a title record, moves the progress and pulses, card by card.
TitlePassResult ImportTitles(const Cardfile& cardfile, ImportContext& context,
                             const CardfileLayout& layout = kMgcLayout);

struct AutomaticTextPassResult {
  std::int64_t TextsFound = 0;
  std::string collected_display;  // the record blocks of every text found, in order
};

// The automatic import's text pass: a text is found by the low byte of its length.
AutomaticTextPassResult ImportCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                                        ImportContext& context);

// True when a card's data block, found through its index entry, holds a picture or a text of
// 256 bytes or more, which the length scan cannot have read right even when the counts agree.
bool HasUnreadableCardBlock(const Cardfile& cardfile, std::int64_t card_count);

struct ManualScanResult {
  std::int64_t RunsAccepted = 0;
  std::string collected_display;
};

// The manual import's byte scan: runs between zero bytes, long ones taken, short ones dropped,
// the ones between asked about.
ManualScanResult ScanCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                               ImportContext& context);

// The texts the passes show, byte for byte.
std::string AutomaticRecordBlock(std::int64_t record_number, std::string_view text);
std::string ManualRecordBlock(std::int64_t record_number, std::string_view run);
RunQuestion MakeRunQuestion(std::string_view run, std::int64_t closing_position);
std::string_view TrimSpaces(std::string_view text);

// Every import starts clean: no count and no record left from earlier work, so its texts land
// beside its own titles. StartImport clears and takes room for every card the Cardfile
// announces; an import of a file clears before it reads the Cardfile too, as the buttons did,
// through ClearAndLoad. Throws FileError.
Cardfile ClearAndLoad(const std::filesystem::path& cardfile_path, ImportContext& context);
void StartImport(const Cardfile& cardfile, ImportContext& context);

// A whole import as the buttons run it between their preparation and their completion: a fresh
// record store and count, the title pass and the text pass. Throws FileError when the Cardfile
// or the record store fails.
struct AutomaticImportOutcome {
  TitlePassResult titles;
  AutomaticTextPassResult texts;
  bool succeeded = false;  // every card's text read, and only those
};
AutomaticImportOutcome RunAutomaticImport(const std::filesystem::path& cardfile_path,
                                          ImportContext& context);
// The same on a Cardfile already read, e.g. from a stream.
AutomaticImportOutcome RunAutomaticImport(const Cardfile& cardfile, ImportContext& context);

struct ManualImportOutcome {
  TitlePassResult titles;
  ManualScanResult runs;
};
ManualImportOutcome RunManualImport(const std::filesystem::path& cardfile_path,
                                    ImportContext& context);
ManualImportOutcome RunManualImport(const Cardfile& cardfile, ImportContext& context);

}  // namespace pandrel
