// The title pass and the manual import's byte scan on any bytes, once with each fixed answer.
// The questions cannot depend on the answers, and the answers decide only the runs asked about:
// that ties the three runs together without a second copy of the scan.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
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

struct Run {
  std::int64_t card_count = 0;
  std::int64_t taken = 0;
  std::vector<messages::RunQuestion> questions;
};

Run Scan(const Cardfile& cardfile, Answer answer, bool shows_blocks) {
  MemoryRecordStore records;
  fuzz::CheckingView view(answer, fuzz::CheckingView::Blocks::Manual, shows_blocks);
  ImportContext context(records, view);

  const ImportResult outcome = RunImport(cardfile, ImportMode::Manual, context);
  const TitlePassResult& titles = outcome.titles;

  PANDREL_FUZZ_CHECK(view.titles == titles.CardCount);
  PANDREL_FUZZ_CHECK(outcome.cards_saved == outcome.texts_found);
  PANDREL_FUZZ_CHECK(view.texts_taken == outcome.texts_found);
  PANDREL_FUZZ_CHECK(view.records_written == outcome.cards_saved);
  const auto record_count =
      static_cast<std::size_t>(std::max(titles.CardCount, outcome.texts_found));
  PANDREL_FUZZ_CHECK(records.bytes().size() == record_count * format::kRecordSize);

  std::int64_t previous_position = 0;
  for (const messages::RunQuestion& question : view.questions) {
    // Only runs of 4 to 9 characters, the closing zero among them, are asked about, in order.
    PANDREL_FUZZ_CHECK(question.length > 3 && question.length < 10);
    PANDREL_FUZZ_CHECK(question.position > previous_position);
    PANDREL_FUZZ_CHECK(question.position <= cardfile.size() + 1);
    PANDREL_FUZZ_CHECK(question.title ==
                       "Pandrel Manual Import: byte  " + std::to_string(question.position));
    PANDREL_FUZZ_CHECK(
        fuzz::StartsWith(question.text, "Is the follwing text a valid record\r\rStarting here>"));
    previous_position = question.position;
  }
  return {titles.CardCount, outcome.texts_found, view.questions};
}

bool SameQuestions(const std::vector<messages::RunQuestion>& a,
                   const std::vector<messages::RunQuestion>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](const messages::RunQuestion& x, const messages::RunQuestion& y) {
                      return x.text == y.text && x.title == y.title && x.position == y.position &&
                             x.length == y.length;
                    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Three scans of each input, so a smaller input than the other targets take; only the first
  // builds the record blocks, where the others would check the same code again.
  const Cardfile cardfile = fuzz::BoundedCardfile(data, size, 2 << 10);
  const Run yes = Scan(cardfile, Answer::Yes, true);
  const Run no = Scan(cardfile, Answer::No, false);
  const Run cancel = Scan(cardfile, Answer::Cancel, false);

  PANDREL_FUZZ_CHECK(SameQuestions(yes.questions, no.questions));
  PANDREL_FUZZ_CHECK(SameQuestions(yes.questions, cancel.questions));
  const auto asked = static_cast<std::int64_t>(yes.questions.size());
  const auto asked_long =
      std::count_if(yes.questions.begin(), yes.questions.end(),
                    [](const messages::RunQuestion& q) { return q.length > 5; });
  // Yes takes every run asked about and No none; Cancel leaves them to their length.
  PANDREL_FUZZ_CHECK(yes.taken - no.taken == asked);
  PANDREL_FUZZ_CHECK(cancel.taken - no.taken == asked_long);
  return 0;
}
