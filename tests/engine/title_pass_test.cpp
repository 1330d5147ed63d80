// The title pass ImportTitles.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/cardfile.h"
#include "pandrel/import_passes.h"
#include "small_cardfiles.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using testing::FromText;

using testing::AlphaBetaGamma;
using testing::CardfileBuilder;
using testing::ImportHarness;
using testing::TitleRecord;
using testing::ViewEvent;
using Kind = testing::ViewEvent::Kind;

// Positions count from 1. A header of 5 bytes and 11 bytes of the first index entry put the first
// title at 17, and entries are 52 bytes apart, so the third title starts at 17 + 2 * 52 = 121. The
// two asserted reads pin this layout before the pass runs, so a changed builder shows up here and
// not as a wrong ScanPosition.
TEST(TitlePass, ListsWritesProgressesAndPulsesCardByCard) {
  const Cardfile cardfile = FromText(AlphaBetaGamma());
  CardfileReader reader(cardfile);
  ASSERT_EQ(reader.Read(121), 'G') << "the third title starts at position 121";
  ASSERT_EQ(reader.Read(126), 0) << "and ends with the zero byte at position 126";

  ImportHarness harness;
  const TitlePassResult result = ImportTitles(cardfile, harness.context);

  EXPECT_EQ(result.CardCount, 3);
  // The zero byte at 126 is the last one read, and the position ends one past it.
  EXPECT_EQ(result.ScanPosition, 127);
  // The whole event list is compared, so the order within a card counts as much as the events
  // themselves. Progress carries the total first and the card number second.
  EXPECT_EQ(harness.view.events,
            (std::vector{ViewEvent::Title("Alpha"), ViewEvent::Caption("Getting Title 1"),
                         ViewEvent::Progress(3, 1), ViewEvent::Pulse(),  //
                         ViewEvent::Title("Beta"), ViewEvent::Caption("Getting Title 2"),
                         ViewEvent::Progress(3, 2), ViewEvent::Pulse(),  //
                         ViewEvent::Title("Gamma"), ViewEvent::Caption("Getting Title 3"),
                         ViewEvent::Progress(3, 3), ViewEvent::Pulse()}));
  EXPECT_EQ(harness.Records(), TitleRecord("Alpha") + TitleRecord("Beta") + TitleRecord("Gamma"));
  // Listing the titles must leave the count of saved cards alone.
  EXPECT_EQ(harness.context.cards_saved, 0);
}

// The parameter is the card's title.
class TitleLength : public ::testing::TestWithParam<std::string> {};

TEST_P(TitleLength, IsListedInFullAndCutInItsRecord) {
  const std::string& title = GetParam();
  const Cardfile cardfile = FromText(CardfileBuilder().Card(title, "text").Build());
  ImportHarness harness;
  const TitlePassResult result = ImportTitles(cardfile, harness.context);

  EXPECT_EQ(harness.view.Texts(Kind::Title), std::vector{title});
  // TitleRecord gets the uncut title, so the expected cutting is the helper's, while the view must
  // have received every character.
  EXPECT_EQ(harness.Records(), TitleRecord(title));
  // Title at position 17; its zero byte right after it (at entry offset 51 for 40 characters).
  EXPECT_EQ(result.ScanPosition, 17 + static_cast<std::int64_t>(title.size()) + 1);
}

// The 40-character title is the longest that still leaves room for its zero byte: 11 + 40 + 1 =
// 52, the whole entry. The empty title is read too, and ends the scan at 18.
INSTANTIATE_TEST_SUITE_P(Table, TitleLength,
                         ::testing::Values("", "Alpha", "A title of thirty-five characters..",
                                           "This title has forty characters, exactly"));

// The index still holds Alpha's entry and only the announced count is 0, so the count alone
// decides how many titles are read. The scan position stays 0 because nothing is read.
TEST(TitlePass, ACountOfZeroReadsNoTitle) {
  const Cardfile cardfile =
      FromText(CardfileBuilder().Card("Alpha", "one").AnnouncedCount(0).Build());
  ImportHarness harness;
  const TitlePassResult result = ImportTitles(cardfile, harness.context);
  EXPECT_EQ(result.CardCount, 0);
  EXPECT_EQ(result.ScanPosition, 0);
  EXPECT_TRUE(harness.view.events.empty());
  EXPECT_EQ(harness.Records(), "");
}

class ManyCards : public ::testing::TestWithParam<int> {};

// A count taken from its low byte alone would give 0 titles for 256 cards and 44 for 300.
TEST_P(ManyCards, TheSixteenBitCountReadsEveryTitle) {
  const int cards = GetParam();
  CardfileBuilder builder;
  for (int i = 1; i <= cards; ++i) builder.Card("Card " + std::to_string(i), "text");
  ImportHarness harness;
  const TitlePassResult result = ImportTitles(FromText(builder.Build()), harness.context);

  EXPECT_EQ(result.CardCount, cards);
  const auto titles = harness.view.Texts(Kind::Title);
  ASSERT_EQ(titles.size(), static_cast<std::size_t>(cards));
  EXPECT_EQ(titles.back(), "Card " + std::to_string(cards));
  EXPECT_EQ(harness.view.Progress().back(),
            std::make_pair(std::int64_t{cards}, std::int64_t{cards}));
  // Each record takes 332 bytes whatever its title, so 300 cards give 99600.
  EXPECT_EQ(harness.Records().size(), static_cast<std::size_t>(cards) * 332);
}

INSTANTIATE_TEST_SUITE_P(Counts, ManyCards, ::testing::Values(256, 300));

struct EndCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> titles;
  std::int64_t scan_position;
};

class TitleAtTheEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(TitleAtTheEnd, RunsToTheReadPastTheEnd) {
  ImportHarness harness;
  const TitlePassResult result = ImportTitles(FromText(GetParam().bytes), harness.context);
  EXPECT_EQ(harness.view.Texts(Kind::Title), GetParam().titles);
  EXPECT_EQ(result.ScanPosition, GetParam().scan_position);
}

// The length is given because the literal holds a zero byte, where a plain C string would end. The
// last two bytes are the count, 1, low byte first.
const std::string kOneCardHeader("MGC\x01\x00", 5);
const std::string kEntryStart(11, '\0');

// Each expected position is one past the read that ended the last title. In the second row the
// file has 5 + 11 + 60 = 76 bytes, the read at 77 fails and the scan stands at 78. In the third
// the second title would start at 17 + 52 = 69, so its first read already fails, giving an empty
// title and 70.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleAtTheEnd,
    ::testing::Values(
        // 20 bytes, the title "Tail" without zero byte: the read at 21 ends it.
        EndCase{"NoZeroByte", kOneCardHeader + kEntryStart + "Tail", {"Tail"}, 22},
        // Beyond the 40-character field, on to the end of the file.
        EndCase{"LongerThanTheIndexLine",
                kOneCardHeader + kEntryStart + std::string(60, 'T'),
                {std::string(60, 'T')},
                78},
        // A count larger than the index: the second title lies past the end (61 bytes).
        EndCase{"PastTheEnd",
                CardfileBuilder().Card("Solo", "").AnnouncedCount(2).Build(),
                {"Solo", ""},
                17 + 52 + 1}),
    RowName());

}  // namespace
}  // namespace pandrel
