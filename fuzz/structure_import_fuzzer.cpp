// The structure import on any bytes at all, MGC and RRG alike, with what must hold after it
// whatever the bytes were.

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
#include "pandrel/cardfile_structure.h"
#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "pandrel/record_fields.h"
#include "pandrel/record_stores.h"

namespace {

using namespace pandrel;

}  // namespace

// Reads the structure on its own and checks it first, then runs the import on the same Cardfile
// and holds its outcome against that structure. The later steps index into the file with offsets
// that the first loop has already proved to be in range.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Cardfile cardfile = fuzz::BoundedCardfile(data, size, 32 << 10);
  const CardfileStructure structure = ReadCardfileStructure(cardfile);
  const auto file_size = cardfile.size();

  // Every card read lies inside the file, in index order, its text after its data's start.
  std::int64_t number = 0;
  for (const CardStructure& card : structure.cards) {
    // Numbers must run 1, 2, 3 without a gap, and number ends up as the last card read, which the
    // problem check below relies on.
    PANDREL_FUZZ_CHECK(card.number == ++number);
    PANDREL_FUZZ_CHECK(card.data_offset >= 0 && card.data_offset < file_size);
    PANDREL_FUZZ_CHECK(card.text_offset > card.data_offset);
    PANDREL_FUZZ_CHECK(card.text_length >= 0 && card.text_length <= 65535);
    // A text may end exactly at the end of the file: offset 90 and length 10 pass for 100 bytes.
    PANDREL_FUZZ_CHECK(card.text_offset + card.text_length <= file_size);
    PANDREL_FUZZ_CHECK(card.title.size() <= format::kTitleFieldSize);
    PANDREL_FUZZ_CHECK((card.attachment == CardAttachment::None) == (card.attachment_size == 0));
    PANDREL_FUZZ_CHECK(card.attachment != CardAttachment::Picture ||
                       structure.format == CardfileFormat::Mgc);
  }
  if (structure.problem) {
    PANDREL_FUZZ_CHECK(!messages::DescribeCardProblem(*structure.problem).empty());
    // Reading stops at the first bad card: after three good cards the problem names card 4, or 0
    // for none in particular. When no card was kept, any number is accepted.
    PANDREL_FUZZ_CHECK(structure.problem->number == 0 || structure.problem->number == number + 1 ||
                       structure.cards.empty());
  } else {
    PANDREL_FUZZ_CHECK(static_cast<std::int64_t>(structure.cards.size()) == structure.card_count);
    PANDREL_FUZZ_CHECK(structure.unclaimed_tail >= 0 && structure.unclaimed_tail <= file_size);
  }
  // With neither format there must be a problem to report, and the import is not run.
  if (structure.format != CardfileFormat::Mgc && structure.format != CardfileFormat::Rrg) {
    PANDREL_FUZZ_CHECK(structure.problem.has_value());
    return 0;
  }

  MemoryRecordStore records;
  // Automatic makes the view insist that each record is written before its text is taken. The
  // answer should never be needed, as a successful run must ask no questions.
  fuzz::CheckingView view(Answer::Cancel, fuzz::CheckingView::Blocks::Automatic);
  ImportContext context(records, view);
  const ImportResult outcome = RunImport(cardfile, ImportMode::Structure, context);
  PANDREL_FUZZ_CHECK(outcome.problem == structure.problem);
  // Attachments are counted from the cards that were read, so this must hold for a file with a
  // problem too.
  PANDREL_FUZZ_CHECK(
      outcome.attachments.size() ==
      static_cast<std::size_t>(std::count_if(
          structure.cards.begin(), structure.cards.end(),
          [](const CardStructure& card) { return card.attachment != CardAttachment::None; })));
  PANDREL_FUZZ_CHECK(outcome.titles.CardCount == structure.card_count);
  PANDREL_FUZZ_CHECK(outcome.succeeded != structure.problem.has_value());
  PANDREL_FUZZ_CHECK(outcome.cards_saved == view.records_written);
  // Nothing is saved from a broken file, not even the good cards before the problem. As
  // cards_saved equals the view's count, no text record was reported written either.
  if (structure.problem) {
    PANDREL_FUZZ_CHECK(outcome.cards_saved == 0);
    return 0;
  }

  // Record n holds card n's text, scrambled and cut at 300, beside card n's title.
  PANDREL_FUZZ_CHECK(outcome.texts_found == structure.card_count);
  PANDREL_FUZZ_CHECK(outcome.cards_saved == structure.card_count);
  PANDREL_FUZZ_CHECK(view.texts_taken == structure.card_count);
  PANDREL_FUZZ_CHECK(view.questions.empty());
  const std::string& bytes = records.bytes();
  // This must come before the loop: substr throws when it starts beyond the end, and a size that
  // fits exactly rules that out for every card.
  PANDREL_FUZZ_CHECK(bytes.size() ==
                     static_cast<std::size_t>(structure.card_count) * format::kRecordSize);
  for (const CardStructure& card : structure.cards) {
    // A view into the Cardfile's own bytes, without a copy; the range was checked in the first
    // loop.
    const std::string_view text(
        reinterpret_cast<const char*>(cardfile.bytes().data()) + card.text_offset,
        static_cast<std::size_t>(card.text_length));
    CardRecord expected;
    // The text is cut before it is encoded, so the bytes past the limit play no part. The
    // comparison takes in the whole contents field, so what follows a short text must match as
    // well.
    expected.SetContents(EncodeText(text.substr(0, format::kContentsSize)));
    // Card numbers start at 1 and records at 0, so card 3 begins after two whole records. Adding
    // the title size then steps over the title to the contents.
    const std::size_t at = static_cast<std::size_t>(card.number - 1) * format::kRecordSize;
    PANDREL_FUZZ_CHECK(std::string_view(bytes).substr(
                           at + format::kTitleSize, format::kContentsSize) == expected.Contents());
  }
  return 0;
}
