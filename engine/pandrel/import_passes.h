#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "pandrel/card_record.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/import_events.h"

namespace pandrel {

// Where a running import puts its records, shows its effects, has its doubtful runs judged and
// pauses; and its own count of the texts saved, which is also the record number of the latest.
struct ImportContext {
  ImportContext(RecordStore& store, ImportEvents& import_events, RunJudge& run_judge,
                ImportPulse& import_pulse)
      : records(store), events(import_events), judge(run_judge), pulse(import_pulse) {}
  // For one object that is all three.
  template <typename Surroundings>
  ImportContext(RecordStore& store, Surroundings& all) : ImportContext(store, all, all, all) {}

  RecordStore& records;
  ImportEvents& events;
  RunJudge& judge;
  ImportPulse& pulse;
  std::int64_t cards_saved = 0;
};

// Saves a text into the next record, beside its title, and raises RecordWritten and, for a text
// of more than a record's field, TextCut. Returns the record's number. Throws FileError.
std::int64_t SaveCardText(ImportContext& context, std::string_view contents,
                          std::int64_t text_length);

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
};

// The automatic import's text pass: a text is found by the low byte of its length.
AutomaticTextPassResult ImportCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                                        ImportContext& context);

// True when a card's data block, found through its index entry, holds a picture or a text of
// 256 bytes or more, which the length scan cannot have read right even when the counts agree.
bool HasUnreadableCardBlock(const Cardfile& cardfile, std::int64_t card_count);

struct ManualScanResult {
  std::int64_t RunsAccepted = 0;
};

// The manual import's byte scan: runs between zero bytes, long ones taken, short ones dropped,
// the ones between asked about.
ManualScanResult ScanCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                               ImportContext& context);

std::string_view TrimSpaces(std::string_view text);

// Every import starts clean: no count and no record left from earlier work, so its texts land
// beside its own titles. StartImport clears and takes room for every card the Cardfile
// announces; an import of a file clears before it reads the Cardfile too, as the buttons did,
// through ClearAndLoad. Throws FileError.
Cardfile ClearAndLoad(const std::filesystem::path& cardfile_path, ImportContext& context);
void StartImport(const Cardfile& cardfile, ImportContext& context);

// A whole import as the buttons run it between their preparation and their completion: a fresh
// record store and count, the title pass and the text pass. Throws FileError when the record
// store fails.
struct AutomaticImportOutcome {
  TitlePassResult titles;
  AutomaticTextPassResult texts;
  bool succeeded = false;  // every card's text read, and only those
  std::int64_t cards_saved = 0;
};
AutomaticImportOutcome RunAutomaticImport(const Cardfile& cardfile, ImportContext& context);

struct ManualImportOutcome {
  TitlePassResult titles;
  ManualScanResult runs;
  std::int64_t cards_saved = 0;
};
ManualImportOutcome RunManualImport(const Cardfile& cardfile, ImportContext& context);

// Any of the imports on a file, as the buttons run it: cleared before the Cardfile is read, so
// that a file that cannot be read leaves no records of earlier work, and flushed at its end, so
// that the store then holds every record. Throws FileError.
template <typename Outcome>
Outcome ImportFile(Outcome (&run)(const Cardfile&, ImportContext&),
                   const std::filesystem::path& cardfile_path, ImportContext& context) {
  Outcome outcome = run(ClearAndLoad(cardfile_path, context), context);
  context.records.Flush();
  return outcome;
}

}  // namespace pandrel
