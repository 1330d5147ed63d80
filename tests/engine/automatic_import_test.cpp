// The automatic import, with the 16-bit count, the clean start and the block check.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/file_error.h"
#include "pandrel/record_fields.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using testing::AutomaticBlock;
using testing::CardfileBuilder;
using testing::CardSpec;
using testing::CompleteRecord;
using testing::ImportHarness;
using testing::TitleRecord;
using testing::ViewEvent;
using Kind = testing::ViewEvent::Kind;

using namespace std::string_literals;

std::string X(std::size_t n) {
  return std::string(n, 'x');
}

TEST(AutomaticImport, TwoCardsGiveTheirBlocksRecordsAndEventsInOrder) {
  ImportHarness harness;
  const auto outcome =
      harness.Automatic(CardfileBuilder().Card("First", "one").Card("Second", "two").Build());

  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(harness.view.CollectedBlocks(),
            "Record  1\r\n------------------\r\none\r\n\r\n"
            "Record  2\r\n------------------\r\ntwo\r\n\r\n");
  EXPECT_EQ(std::to_string(outcome.cards_saved) + " Cards", "2 Cards");
  EXPECT_EQ(harness.Records(), CompleteRecord("First", "sri") + CompleteRecord("Second", "x{s"));
  const std::vector<ViewEvent> texts(harness.view.events.begin() + 8, harness.view.events.end());
  EXPECT_EQ(texts, (std::vector{ViewEvent::Caption("Getting Record 1"), ViewEvent::Progress(2, 0),
                                ViewEvent::Pulse(), ViewEvent::Block(AutomaticBlock(1, "one")),
                                ViewEvent::Caption("Getting Record 2"), ViewEvent::Progress(2, 1),
                                ViewEvent::Pulse(), ViewEvent::Block(AutomaticBlock(2, "two"))}));
}

TEST(AutomaticImport, ProgressGoesFromZeroToOneLessThanTheCountAfterTheTitles) {
  ImportHarness harness;
  harness.Automatic(CardfileBuilder().Card("A", "one").Card("B", "two").Card("C", "six").Build());
  EXPECT_EQ(harness.view.Progress(), (std::vector<std::pair<std::int64_t, std::int64_t>>{
                                         {3, 1}, {3, 2}, {3, 3}, {3, 0}, {3, 1}, {3, 2}}));
}

struct TextCase {
  const char* name;
  std::string cardfile;
  std::vector<std::string> texts;  // the texts found, in order
  bool succeeded;
};

class AutomaticTexts : public ::testing::TestWithParam<TextCase> {};

TEST_P(AutomaticTexts, AreFoundByTheLowByteOfTheirLength) {
  ImportHarness harness;
  const auto outcome = harness.Automatic(GetParam().cardfile);
  std::string display;
  for (std::size_t i = 0; i < GetParam().texts.size(); ++i) {
    display += AutomaticBlock(static_cast<std::int64_t>(i) + 1, GetParam().texts[i]);
  }
  EXPECT_EQ(harness.view.CollectedBlocks(), display);
  EXPECT_EQ(outcome.texts_found, static_cast<std::int64_t>(GetParam().texts.size()));
  EXPECT_EQ(outcome.cards_saved, outcome.texts_found);
  EXPECT_EQ(outcome.succeeded, GetParam().succeeded);
}

std::string OneTwo() {
  return CardfileBuilder().Card("A", "one").Card("B", "two").Build();
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutomaticTexts,
    ::testing::Values(
        TextCase{"OneTwo", OneTwo(), {"one", "two"}, true},
        TextCase{"Exactly255",
                 CardfileBuilder().Card("A", std::string(255, 'a')).Build(),
                 {std::string(255, 'a')},
                 true},
        TextCase{"EmptyTextInTheMiddle",
                 CardfileBuilder().Card("A", "one").Card("B", "").Card("C", "three").Build(),
                 {"one", "three"},
                 false},
        // 300 modulo 256 is 44; then the letter x (120) taken as a length; the third text
        // passes the count of 2 and the pass stops before the next 120 letters.
        TextCase{"ThreeHundredLetters",
                 CardfileBuilder().Card("A", "one").Card("B", X(300)).Build(),
                 {"one", X(44), X(120)},
                 false},
        // The low length byte 0 is passed over and the high byte 1 taken as a length.
        TextCase{"Exactly256", CardfileBuilder().Card("A", X(256)).Build(), {"x", X(120)}, false},
        TextCase{"CutShort", OneTwo().substr(0, OneTwo().size() - 1), {"one"}, false},
        // The zero byte drops what was read of the text; the byte after it is passed over,
        // and the next one is a length again: 2, its high byte 0, then "hi".
        TextCase{"ZeroByteInsideAText",
                 CardfileBuilder().Card("A", "one").Card("B", "ab\0X\x02\0hi"s).Build(),
                 {"one", "hi"},
                 true},
        // The signature's M is taken as a length and the zero count ends it.
        TextCase{"FiveBytes", std::string("MGC\0\0", 5), {}, true},
        TextCase{"MoreTextsThanCards",
                 CardfileBuilder()
                     .Card("A", "one")
                     .Trailer(std::string("\0\0\x03\0two\0\0\x05\0three", 16))
                     .Build(),
                 {"one", "two"},
                 false}),
    RowName());

TEST(AutomaticImport, TextsPastTheTitlesGoToRecordsWithAZeroTitle) {
  ImportHarness harness;
  harness.Automatic(CardfileBuilder().Card("A", "one").Card("B", X(300)).Build());
  EXPECT_EQ(harness.Records(),
            CompleteRecord("A", "sri") + CompleteRecord("B", std::string(44, '|')) +
                std::string(32, '\0') + std::string(120, '|') + std::string(180, ' '));
}

TEST(AutomaticImport, AnEmptyTextLeavesTheLastTitleRecordWithoutText) {
  ImportHarness harness;
  harness.Automatic(CardfileBuilder().Card("A", "one").Card("B", "").Card("C", "three").Build());
  EXPECT_EQ(harness.Records(),
            CompleteRecord("A", "sri") + CompleteRecord("B", "xlvii") + TitleRecord("C"));
}

// Each card's data block, found through the index, must hold no picture and a text
// of less than 256 bytes, also when the counts agree.
std::string WithDataOffset(std::string cardfile, std::uint32_t offset) {
  for (std::size_t i = 0; i < 4; ++i) {
    cardfile[5 + 6 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
  }
  return cardfile;
}

struct BlockCase {
  const char* name;
  std::string cardfile;
  bool succeeded;
};

class BlockCheck : public ::testing::TestWithParam<BlockCase> {};

TEST_P(BlockCheck, JudgesTheBlocksTheIndexPointsTo) {
  ImportHarness harness;
  const auto outcome = harness.Automatic(GetParam().cardfile);
  ASSERT_EQ(outcome.texts_found, outcome.titles.CardCount) << "the counts agree";
  EXPECT_EQ(outcome.succeeded, GetParam().succeeded);
}

CardSpec PictureCard() {
  CardSpec card;
  card.title = "Picture";
  card.picture_length = 3;
  card.picture = "abc";  // read as the text "abc": the counts agree by chance
  return card;
}

const std::string kOne = CardfileBuilder().Card("A", "one").Build();  // 64 bytes

INSTANTIATE_TEST_SUITE_P(
    Table, BlockCheck,
    ::testing::Values(
        BlockCase{"Picture", CardfileBuilder().Card(PictureCard()).Build(), false},
        // Length 256: the high byte 1 reads the b as a one-letter text, the zeros add nothing.
        BlockCase{"Text256", CardfileBuilder().Card("A", "ab" + std::string(254, '\0')).Build(),
                  false},
        BlockCase{"Plain", kOne, true},
        // Offsets outside the data area point at bytes that would look like a picture.
        BlockCase{"OffsetInTheHeader", WithDataOffset(kOne, 0), true},
        BlockCase{"OffsetInTheIndex", WithDataOffset(kOne, 16), true},
        BlockCase{"OffsetAtTheEnd", WithDataOffset(kOne, 64), true},
        BlockCase{"OffsetFarBeyond", WithDataOffset(kOne, 0xFFFFFFFF), true}),
    RowName());

TEST(AutomaticImport, APictureFailsTheImportThoughTheCountsAgree) {
  ImportHarness harness;
  CardSpec picture = PictureCard();
  picture.text = "Company logo, 1992";
  // The second text is found after the first was misread.
  const auto path = harness.folder.Write(
      "pictures.crd", CardfileBuilder().Card(picture).Card("Map", "Route to the office").Build());
  const auto outcome = ImportFile(path, ImportMode::Automatic, harness.context);
  EXPECT_EQ(outcome.texts_found, outcome.titles.CardCount);
  EXPECT_FALSE(outcome.succeeded);
}

TEST(AutomaticImport, AMissingCardfileThrowsFileErrorNamingIt) {
  ImportHarness harness;
  const auto missing = harness.folder.path() / "gone.crd";
  try {
    ImportFile(missing, ImportMode::Automatic, harness.context);
    FAIL() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), missing);
  }
}

}  // namespace
}  // namespace pandrel
