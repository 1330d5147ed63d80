// The one entry point of an import: which import reads a Cardfile, a record store made empty
// once per import, and the one result every front end presents.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/file_error.h"
#include "pandrel/record_stores.h"
#include "recording_view.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using testing::CardfileBuilder;
using testing::FromText;
using testing::ObjectCard;
using testing::ObjectKind;
using testing::ObjectOf;
using testing::RecordingView;
using testing::TempFolder;

// Every call an import makes of its store that changes what the store holds, in order: C for
// Clear, R for Reserve, W for Write, F for Flush.
class CallRecordingStore final : public RecordStore {
 public:
  void Clear() override {
    calls += 'C';
    memory.Clear();
  }
  void Reserve(std::int64_t records) override {
    calls += 'R';
    memory.Reserve(records);
  }
  TitleField ReadTitle(std::int64_t record_number) override {
    return memory.ReadTitle(record_number);
  }
  void Write(std::int64_t record_number, const CardRecord& record) override {
    calls += 'W';
    memory.Write(record_number, record);
  }
  void Flush() override { calls += 'F'; }

  std::string calls;
  MemoryRecordStore memory;
};

std::string MgcCardfile() {
  return CardfileBuilder().Card("One", "first").Card("Two", "second").Build();
}
std::string RrgCardfile() {
  return CardfileBuilder()
      .ObjectFormat(1)
      .Card(ObjectCard("Drawing", "with a picture", ObjectOf(ObjectKind::Embedded)))
      .Card("Long", std::string(360, 'a'))
      .Build();
}

struct ChoiceCase {
  const char* name;
  std::string cardfile;
  ImportMode asked;
  CardfileFormat format;
  ImportMode runs;
};

class ImportChoiceTable : public ::testing::TestWithParam<ChoiceCase> {};

TEST_P(ImportChoiceTable, RunsTheImportAskedForExceptTheStructureForAnAutomaticRrg) {
  const ChoiceCase& row = GetParam();
  const Cardfile cardfile = FromText(row.cardfile);
  const ImportChoice choice = ChooseImport(cardfile, row.asked);
  EXPECT_EQ(choice.format, row.format);
  EXPECT_EQ(choice.mode, row.runs);

  CallRecordingStore store;
  RecordingView view;
  ImportContext context(store, view);
  const ImportResult result = RunImport(cardfile, row.asked, context);
  EXPECT_EQ(result.format, row.format);
  EXPECT_EQ(result.mode, row.runs) << "the result names the import that ran";
  EXPECT_EQ(store.calls.substr(0, 2), "CR") << "emptied, then room taken, before any record";
  EXPECT_EQ(std::count(store.calls.begin(), store.calls.end(), 'C'), 1) << store.calls;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImportChoiceTable,
    ::testing::Values(ChoiceCase{"MgcAutomatic", MgcCardfile(), ImportMode::Automatic,
                                 CardfileFormat::Mgc, ImportMode::Automatic},
                      ChoiceCase{"MgcManual", MgcCardfile(), ImportMode::Manual,
                                 CardfileFormat::Mgc, ImportMode::Manual},
                      ChoiceCase{"MgcStructure", MgcCardfile(), ImportMode::Structure,
                                 CardfileFormat::Mgc, ImportMode::Structure},
                      ChoiceCase{"RrgAutomaticIsReadByItsStructure", RrgCardfile(),
                                 ImportMode::Automatic, CardfileFormat::Rrg, ImportMode::Structure},
                      ChoiceCase{"RrgManual", RrgCardfile(), ImportMode::Manual,
                                 CardfileFormat::Rrg, ImportMode::Manual},
                      ChoiceCase{"RrgStructure", RrgCardfile(), ImportMode::Structure,
                                 CardfileFormat::Rrg, ImportMode::Structure},
                      // The windows refuse these when the file is chosen; should one change in
                      // between, the "Import" button still runs its own import on it.
                      ChoiceCase{"UnknownAutomatic", "not a Cardfile", ImportMode::Automatic,
                                 CardfileFormat::Unknown, ImportMode::Automatic},
                      ChoiceCase{"DkoAutomatic", "DKO\x02\x01", ImportMode::Automatic,
                                 CardfileFormat::Dko, ImportMode::Automatic}),
    RowName());

TEST(ImportFile, EmptiesTheStoreOnceBeforeReadingAndFlushesOnceAtTheEnd) {
  const TempFolder folder;
  for (const ImportMode mode : {ImportMode::Automatic, ImportMode::Manual, ImportMode::Structure}) {
    for (const std::string& bytes : {MgcCardfile(), RrgCardfile()}) {
      SCOPED_TRACE(bytes.substr(0, 3) + " " + std::to_string(static_cast<int>(mode)));
      CallRecordingStore store;
      RecordingView view;
      ImportContext context(store, view);
      ImportFile(folder.Write("cards.crd", bytes), mode, context);
      ASSERT_GE(store.calls.size(), 3u);
      EXPECT_EQ(store.calls.substr(0, 2), "CR");
      EXPECT_EQ(store.calls.back(), 'F');
      EXPECT_EQ(std::count(store.calls.begin(), store.calls.end(), 'C'), 1) << store.calls;
      EXPECT_EQ(std::count(store.calls.begin(), store.calls.end(), 'F'), 1) << store.calls;
    }
  }

  // A file that cannot be read leaves the store empty all the same, and nothing written.
  CallRecordingStore store;
  RecordingView view;
  ImportContext context(store, view);
  EXPECT_THROW(ImportFile(folder.path() / "missing.crd", ImportMode::Automatic, context),
               FileError);
  EXPECT_EQ(store.calls, "C");
}

TEST(ImportResult, OfAnRrgCardfileNamesTheStructureImportItsCountsAndWhatItPassedOverOrCut) {
  MemoryRecordStore store;
  RecordingView view;
  ImportContext context(store, view);
  const Cardfile cardfile = FromText(RrgCardfile());
  // Twice on one context: the second import's counts are its own.
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    view.cuts.clear();
    const ImportResult result = RunImport(cardfile, ImportMode::Automatic, context);
    EXPECT_TRUE(result.succeeded);
    EXPECT_FALSE(result.problem.has_value());
    EXPECT_EQ(result.card_count, 2);
    EXPECT_EQ(result.cards_saved, 2);
    EXPECT_EQ(result.texts_found, 2);
    EXPECT_EQ(result.texts_cut, 1);
    EXPECT_EQ(result.texts_cut, static_cast<std::int64_t>(view.cuts.size()));
    ASSERT_EQ(result.attachments.size(), 1u);
    EXPECT_EQ(result.attachments[0].number, 1);
    EXPECT_EQ(result.attachments[0].attachment, CardAttachment::EmbeddedObject);
    EXPECT_EQ(store.bytes().size(), 2 * format::kRecordSize);
  }
}

TEST(ImportResult, OfAnImportThatFailsSaysWhetherACardCouldNotBeReadOrTheLengthScanLostItsWay) {
  MemoryRecordStore store;
  RecordingView view;
  ImportContext context(store, view);

  // An index that announces more cards than the file holds: no text is stored.
  const ImportResult unread = RunImport(
      FromText(CardfileBuilder().ObjectFormat().Card("Only", "text").AnnouncedCount(3).Build()),
      ImportMode::Automatic, context);
  EXPECT_EQ(unread.mode, ImportMode::Structure);
  EXPECT_FALSE(unread.succeeded);
  ASSERT_TRUE(unread.problem.has_value());
  EXPECT_EQ(unread.problem->reason, CardProblemReason::IndexPastEnd);
  EXPECT_EQ(unread.card_count, 3);
  EXPECT_EQ(unread.cards_saved, 0);

  // A text of 256 characters or more, which the low byte of its length cannot give.
  const ImportResult lost =
      RunImport(FromText(CardfileBuilder().Card("Long", std::string(256, 'x')).Build()),
                ImportMode::Automatic, context);
  EXPECT_EQ(lost.mode, ImportMode::Automatic);
  EXPECT_FALSE(lost.succeeded);
  EXPECT_FALSE(lost.problem.has_value()) << "the length scan reads no structure to name a card";
  EXPECT_EQ(lost.card_count, 1);
}

}  // namespace
}  // namespace pandrel
