// The title pass and the automatic import's text pass on any bytes at all, with what must hold
// after them whatever the bytes were.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_checks.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/import_passes.h"
#include "pandrel/record_stores.h"

namespace {

using namespace pandrel;

bool AllZero(std::string_view bytes) {
  static const char zeros[format::kRecordSize] = {};
  return bytes.size() <= sizeof zeros && std::memcmp(bytes.data(), zeros, bytes.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Cardfile cardfile = fuzz::BoundedCardfile(data, size, 32 << 10);
  MemoryRecordStore records;
  fuzz::CheckingView view(Answer::Cancel, fuzz::CheckingView::Blocks::Automatic);
  ImportContext context(records, view);

  const ImportResult outcome = RunImport(
      cardfile, ImportChoice{IdentifyCardfile(cardfile.bytes()), ImportMode::Automatic}, context);
  const TitlePassResult& titles = outcome.titles;

  PANDREL_FUZZ_CHECK(titles.CardCount == ReadCardCount(cardfile));
  PANDREL_FUZZ_CHECK(view.titles == titles.CardCount);
  // A title is listed no further than where the next card's title begins.
  PANDREL_FUZZ_CHECK(view.longest_title_but_last <= format::kIndexEntrySize);
  PANDREL_FUZZ_CHECK((titles.ScanPosition == 0) == (titles.CardCount == 0));
  PANDREL_FUZZ_CHECK(titles.CardCount == 0 || titles.ScanPosition > format::kFirstTitlePosition);
  PANDREL_FUZZ_CHECK(view.questions.empty());

  // Every text found is counted, saved into its own record and taken for one block; the pass
  // stops at the first text beyond the count.
  PANDREL_FUZZ_CHECK(outcome.cards_saved == outcome.texts_found);
  PANDREL_FUZZ_CHECK(outcome.texts_found <= titles.CardCount + 1);
  PANDREL_FUZZ_CHECK(view.texts_taken == outcome.texts_found);
  PANDREL_FUZZ_CHECK(view.records_written == outcome.cards_saved);
  PANDREL_FUZZ_CHECK(!outcome.succeeded || outcome.cards_saved == titles.CardCount);

  const std::string& bytes = records.bytes();
  const auto record_count =
      static_cast<std::size_t>(std::max(titles.CardCount, outcome.texts_found));
  PANDREL_FUZZ_CHECK(bytes.size() == record_count * format::kRecordSize);
  for (std::size_t index = 0; index < record_count; ++index) {
    const std::string_view record(bytes.data() + index * format::kRecordSize, format::kRecordSize);
    const bool has_text = static_cast<std::int64_t>(index) < outcome.texts_found;
    // A text is 1 to 255 bytes padded with spaces, so its field is never all 0x00.
    PANDREL_FUZZ_CHECK(AllZero(record.substr(format::kTitleSize)) != has_text);
    if (static_cast<std::int64_t>(index) >= titles.CardCount) {
      PANDREL_FUZZ_CHECK(AllZero(record.substr(0, format::kTitleSize)));
    }
  }
  return 0;
}
