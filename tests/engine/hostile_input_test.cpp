// Whatever a damaged or hostile file holds, the engine ends with a result or a file error, takes
// time and memory in proportion to the file, and never leaves a partial record.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "bad_inputs.h"
#include "cardfile_builder.h"
#include "fault_fixtures.h"
#include "import_harness.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/file_error.h"
#include "pandrel/import_passes.h"
#include "pandrel/record_fields.h"
#include "pandrel/record_stores.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::RowName;

using testing::FromText;

namespace fs = std::filesystem;
using testing::BadInput;
using testing::BadInputOutcome;
using testing::CardfileBuilder;
using testing::CompleteRecord;
using testing::ImportHarness;
using testing::TitleRecord;
using testing::Watchdog;
using Kind = testing::ViewEvent::Kind;

class EngineBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(EngineBadInput, EndsInItsOutcomeWithWholeRecordsOnly) {
  const BadInput& input = GetParam();
  const Watchdog watchdog(60);
  ImportHarness harness;
  const fs::path path = harness.folder.path() / "input.crd";
  input.put(path);

  switch (input.outcome) {
    case BadInputOutcome::Unreadable: {
      const std::vector<std::function<void()>> reads = {
          [&] { IdentifyCardfile(path); },
          [&] { ImportFile(path, ImportMode::Automatic, harness.context); },
          [&] { ImportFile(path, ImportMode::Manual, harness.context); }};
      for (const auto& read : reads) {
        try {
          read();
          ADD_FAILURE() << "no file error";
        } catch (const FileError& error) {
          EXPECT_EQ(error.path(), path);
          EXPECT_EQ(error.reason(), input.reason);
        }
      }
      EXPECT_EQ(harness.Records(), "") << "nothing may be written for a file never read";
      break;
    }
    case BadInputOutcome::NotACardfile:
      EXPECT_NE(IdentifyCardfile(path), CardfileFormat::Mgc);
      break;
    case BadInputOutcome::Imports: {
      ASSERT_EQ(IdentifyCardfile(path), CardfileFormat::Mgc);
      const ImportResult automatic = ImportFile(path, ImportMode::Automatic, harness.context);
      EXPECT_EQ(harness.Records().size() % 332, 0u);
      if (input.automatic_succeeds) {
        EXPECT_EQ(automatic.succeeded, *input.automatic_succeeds);
      }
      if (input.titles) {
        EXPECT_EQ(harness.view.Texts(Kind::Title), *input.titles);
      }

      harness.view.events.clear();
      const ImportResult manual = ImportFile(path, ImportMode::Manual, harness.context);
      EXPECT_EQ(harness.Records().size(), 332 * static_cast<std::size_t>(std::max(
                                                    manual.titles.CardCount, manual.texts_found)));
      if (input.titles) {
        EXPECT_EQ(harness.view.Texts(Kind::Title), *input.titles);
      }
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EngineBadInput, ::testing::ValuesIn(testing::BadInputs()),
                         RowName());

// ---------------------------------------------------------------------------------------------

// A header announcing `cards` and then `length` bytes with no zero byte among them.
std::string RunOnIndex(std::uint16_t cards, std::size_t length) {
  std::string bytes("MGC", 3);
  bytes += static_cast<char>(cards & 0xFF);
  bytes += static_cast<char>(cards >> 8);
  for (std::size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(DamagedIndex, TitlesThatRunOnAreListedUpToTheNextTitleAndRecordedAsEver) {
  const std::string bytes = RunOnIndex(3, 200);
  ImportHarness harness;
  const TitlePassResult result = ImportTitles(FromText(bytes), harness.context);

  // Each title would run to the end of the file; the list stops each where the next begins.
  EXPECT_EQ(harness.view.Texts(Kind::Title),
            (std::vector{bytes.substr(16, 52), bytes.substr(68, 52), bytes.substr(120)}));
  EXPECT_EQ(harness.Records(), TitleRecord(bytes.substr(16, 32)) +
                                   TitleRecord(bytes.substr(68, 32)) +
                                   TitleRecord(bytes.substr(120, 32)));
  EXPECT_EQ(result.ScanPosition, static_cast<std::int64_t>(bytes.size()) + 2)
      << "the texts are still looked for after the read past the end";
}

TEST(DamagedIndex, TheLastTitleIsListedUpTo32767Characters) {
  const std::string bytes = RunOnIndex(1, 40000);
  ImportHarness harness;
  const TitlePassResult result = ImportTitles(FromText(bytes), harness.context);

  EXPECT_EQ(harness.view.Texts(Kind::Title), std::vector{bytes.substr(16, 32767)});
  EXPECT_EQ(harness.Records(), TitleRecord(bytes.substr(16, 32)));
  EXPECT_EQ(result.ScanPosition, static_cast<std::int64_t>(bytes.size()) + 2);
}

// Counts what the title pass lists without keeping it.
class ListedBytes final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  std::size_t titles = 0;
  std::size_t bytes = 0;
  std::size_t longest = 0;

  void TitleListed(std::string_view title) override {
    ++titles;
    bytes += title.size();
    longest = std::max(longest, title.size());
  }
  void RecordWritten(RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  Answer JudgeRun(const DoubtfulRun&) override { return Answer::Cancel; }
};

TEST(DamagedIndex, AFullIndexOfRunOnTitlesTakesTimeAndMemoryInProportionToTheFile) {
  // 3.4 MB: 65,535 entries, and every title would run to the end of the file. Listing each in
  // full would be 111 GB of text, and searching each for its end as many bytes again.
  const std::string bytes = RunOnIndex(65535, 52 * 65535 + 1000);
  MemoryRecordStore records;
  ListedBytes view;
  ImportContext context(records, view);

  const auto start = std::chrono::steady_clock::now();
  const TitlePassResult result = ImportTitles(FromText(bytes), context);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(result.CardCount, 65535);
  EXPECT_EQ(view.titles, 65535u);
  EXPECT_LE(view.bytes, bytes.size());
  EXPECT_EQ(view.longest, bytes.size() - (16 + 52 * 65534))
      << "the last title, from its start to the end of the file";
  EXPECT_EQ(records.bytes().size(), 65535u * 332);
  EXPECT_EQ(result.ScanPosition, static_cast<std::int64_t>(bytes.size()) + 2);
  EXPECT_LT(elapsed, std::chrono::seconds(5)) << "a pass whose time grows with the square";
}

TEST(HugeRun, IsShownUpTo32767CharactersAndStoredAsEver) {
  // One card, then 40,000 bytes that no zero byte ends: a single run, taken without a question.
  std::string bytes = CardfileBuilder().Card("Huge", "").Build();
  const std::size_t start = bytes.size();
  for (int i = 0; i < 40000; ++i) bytes += static_cast<char>('a' + i % 26);
  ImportHarness harness;
  const ImportResult outcome = harness.Manual(bytes);

  const std::string run = bytes.substr(start);
  const std::string block = testing::ManualBlock(1, run.substr(0, 32767));
  EXPECT_EQ(harness.view.Texts(Kind::Block), std::vector{block});
  EXPECT_EQ(harness.Records(), CompleteRecord("Huge", EncodeText(run.substr(0, 300))));
  // Cut as every run is, with its closing zero byte counted.
  EXPECT_EQ(harness.view.cuts, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 40001}}));
  EXPECT_EQ(outcome.cards_saved, 1);
}

TEST(HugeRun, OfLeadingSpacesKeepsWhatFollowsThemAndItsClosingZero) {
  // The record takes the run without its leading spaces; the run is read only so far.
  for (const std::string& tail : {std::string("tail"), std::string(), std::string(400, 'q')}) {
    SCOPED_TRACE(tail.size());
    std::string bytes = CardfileBuilder().Card("Huge", "").Build();
    const std::size_t start = bytes.size();
    bytes += std::string(40000, ' ') + tail;
    ImportHarness harness;
    const ImportResult outcome = harness.Manual(bytes);

    EXPECT_EQ(outcome.texts_found, 1);
    EXPECT_EQ(harness.view.Texts(Kind::Block),
              std::vector{testing::ManualBlock(1, bytes.substr(start, 32767))});
    EXPECT_EQ(harness.Records(),
              CompleteRecord("Huge", EncodeText((tail + std::string(1, '\0')).substr(0, 300))));
  }
}

// ---------------------------------------------------------------------------------------------

// One card whose text of n bytes ends the file, for every n the 16-bit length can give: the
// automatic import takes exactly the texts of 1 to 255 bytes; the manual import, answering
// Cancel, takes every run of more than five characters, its closing zero counted, and a text of
// 256 bytes or more is led by the nonzero bytes of its length.
TEST(TextAtTheEnd, EveryLengthFromZeroTo65535EndsAsItsLengthSays) {
  std::string letters(65535, '\0');
  for (std::size_t i = 0; i < letters.size(); ++i) letters[i] = static_cast<char>('a' + i % 26);
  // The Cardfile up to its card's text length, which ends it; the text follows.
  const std::string head = CardfileBuilder().Card("Last", "").Build();
  const std::string title_record = TitleRecord("Last");

  for (std::size_t n = 0; n <= 65535; ++n) {
    SCOPED_TRACE("text of " + std::to_string(n) + " bytes");
    const auto low = static_cast<char>(n & 0xFF);
    const auto high = static_cast<char>(n >> 8);
    std::vector<std::uint8_t> bytes(head.begin(), head.end());
    bytes[bytes.size() - 2] = static_cast<std::uint8_t>(low);
    bytes[bytes.size() - 1] = static_cast<std::uint8_t>(high);
    const auto* first = reinterpret_cast<const std::uint8_t*>(letters.data());
    bytes.insert(bytes.end(), first, first + n);
    const Cardfile cardfile(std::move(bytes));
    const std::string_view text = std::string_view(letters).substr(0, n);

    MemoryRecordStore records;
    ListedBytes view;  // answers Cancel
    ImportContext context(records, view);
    const TitlePassResult titles = ImportTitles(cardfile, context);
    const AutomaticTextPassResult found = ImportCardTexts(cardfile, titles, context);
    const bool readable = n >= 1 && n <= 255;
    const bool succeeded = found.TextsFound == 1 && !HasUnreadableCardBlock(cardfile, 1);
    if (succeeded != readable ||
        (readable && records.bytes() != CompleteRecord("Last", EncodeText(text)))) {
      ADD_FAILURE() << "automatic import: " << found.TextsFound << " texts";
      break;
    }

    MemoryRecordStore manual_records;
    ImportContext manual(manual_records, view);
    ScanCardTexts(cardfile, ImportTitles(cardfile, manual), manual);
    const std::string lead = high == 0  ? ""
                             : low == 0 ? std::string(1, high)
                                        : std::string{low, high};
    const std::size_t run_length = lead.size() + n + 1;  // the read past the end closes it
    // What the record can hold of the run; a length whose low byte is 0x20 leads with a space,
    // which the record leaves out.
    std::string stored = lead + std::string(text.substr(0, 301));
    if (n <= 301) stored += '\0';
    stored = stored.substr(stored.find_first_not_of(' '), 300);
    const std::string expected =
        run_length > 5 ? CompleteRecord("Last", EncodeText(stored)) : title_record;
    if (manual_records.bytes() != expected) {
      ADD_FAILURE() << "manual import: " << manual.cards_saved << " records";
      break;
    }
  }
}

}  // namespace
}  // namespace pandrel
