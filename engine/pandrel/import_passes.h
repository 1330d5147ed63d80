#pragma once

// The passes every import is made of: the title pass, the automatic import's length scan and the
// manual import's byte scan, each reporting its effects as they happen.

#include <cstdint>
#include <string_view>

#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/cardfile_layout.h"
#include "pandrel/import_events.h"
#include "pandrel/record_stores.h"

namespace pandrel {

// Where a running import puts its records, shows its effects, has its doubtful runs judged and
// pauses; and its own counts of the texts saved, which is also the record number of the latest,
// and of those cut to the record's field.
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
  std::int64_t texts_cut = 0;
};

// Saves a text into the next record, beside its title, and raises RecordWritten and, for a text
// of more than a record's field, TextCut. Returns the record's number. Throws FileError.
std::int64_t SaveCardText(ImportContext& context, std::string_view contents,
                          std::int64_t text_length);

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

struct ManualScanResult {
  std::int64_t RunsAccepted = 0;
};

// The manual import's byte scan: runs between zero bytes, long ones taken, short ones dropped,
// the ones between asked about.
ManualScanResult ScanCardTexts(const Cardfile& cardfile, const TitlePassResult& titles,
                               ImportContext& context);

}  // namespace pandrel
