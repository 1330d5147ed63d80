// The manual import's byte scan, and the clean start of both imports.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "import_harness.h"
#include "pandrel/record_fields.h"
#include "small_cardfiles.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;

using testing::AlphaBetaGamma;
using testing::CardfileBuilder;
using testing::CardSpec;
using testing::CompleteRecord;
using testing::ImportHarness;
using testing::ManualBlock;
using testing::TitleRecord;
using testing::ViewEvent;

using namespace std::string_literals;

// Works through one file whose sizes are all known. Header 5, three index entries of 52, and cards
// of 17, 8 and 5 bytes make 191. The scan cuts the bytes at each zero byte and counts that byte
// into the run, so "abcd" has length 5 and is closed by the first zero byte of Gamma's card, at
// position 187.
TEST(ManualImport, AlphaBetaGammaAnsweredYesShowsAndAsksExactly) {
  ImportHarness harness;
  harness.view.answers = {Answer::Yes};
  ASSERT_EQ(AlphaBetaGamma().size(), 191u);
  const auto outcome = harness.Manual(AlphaBetaGamma());

  ASSERT_EQ(harness.view.questions.size(), 1u) << "the final run x, closed at 192, is dropped";
  const messages::RunQuestion& question = harness.view.questions[0];
  EXPECT_EQ(question.title, "Pandrel Manual Import: byte  187");
  EXPECT_EQ(question.text,
            "Is the follwing text a valid record\r\rStarting here>abcd\0<Ending here"s);
  EXPECT_EQ(question.length, 5);

  // The block shows the run as scanned, unscrambled and with its closing zero byte. The s suffix
  // on these literals keeps the text behind that byte, which a plain C string would lose.
  const std::string first = "\r\nRecord  1\r\n--------------\r\none two three\0\r\n\r\n\r\n"s;
  const std::string second = "\r\nRecord  2\r\n--------------\r\nabcd\0\r\n\r\n\r\n"s;
  EXPECT_EQ(harness.view.CollectedBlocks(), first + second);
  // The first twelve events come before the first text is taken and are skipped by count, so an
  // added or dropped event while the titles are read shifts this window and fails the comparison.
  const std::vector<ViewEvent> scan(harness.view.events.begin() + 12, harness.view.events.end());
  // The order matters here: the question about a run comes before its block, and the caption,
  // progress and pulse follow the block. Progress runs against the 3 cards, though only 2 texts
  // are taken.
  EXPECT_EQ(scan, (std::vector{ViewEvent::Block(first), ViewEvent::Caption("Getting Record 1"),
                               ViewEvent::Progress(3, 1), ViewEvent::Pulse(),
                               ViewEvent::Question(question.text), ViewEvent::Block(second),
                               ViewEvent::Caption("Getting Record 2"), ViewEvent::Progress(3, 2),
                               ViewEvent::Pulse()}));
  EXPECT_EQ(std::to_string(outcome.cards_saved) + " Cards", "2 Cards");
}

class AlphaBetaGammaAnswer : public ::testing::TestWithParam<Answer> {};

// For a run of length 5, Cancel has the same effect as No. Dropping it leaves Beta as a bare title
// record, while a Yes puts the text beside that title.
TEST_P(AlphaBetaGammaAnswer, DecidesTheDoubtfulRun) {
  ImportHarness harness;
  harness.view.answers = {GetParam()};
  const auto outcome = harness.Manual(AlphaBetaGamma());
  const bool yes = GetParam() == Answer::Yes;

  // The titles are read before the byte scan asks anything, so this position is the same for all
  // three answers.
  EXPECT_EQ(outcome.titles.ScanPosition, 127);
  EXPECT_EQ(harness.view.questions.size(), 1u);
  EXPECT_EQ(outcome.texts_found, yes ? 2 : 1);
  EXPECT_EQ(outcome.cards_saved, yes ? 2 : 1);
  const std::string record1 = CompleteRecord("Alpha", EncodeText("one two three\0"s));
  EXPECT_EQ(harness.Records(),
            yes ? record1 + CompleteRecord("Beta", EncodeText("abcd\0"s)) + TitleRecord("Gamma")
                : record1 + TitleRecord("Beta") + TitleRecord("Gamma"));
}

INSTANTIATE_TEST_SUITE_P(Answers, AlphaBetaGammaAnswer,
                         ::testing::Values(Answer::Yes, Answer::No, Answer::Cancel));

// One row of the scan table. Positions count from 1, and a run's position is that of the byte that
// closed it, which can be one past the file's size.
struct ScanCase {
  std::string name;
  std::string cardfile;
  std::vector<Answer> answers;      // unscripted questions are cancelled
  std::vector<std::string> taken;   // the runs taken, as their blocks show them
  std::vector<std::int64_t> asked;  // the positions of the runs asked about
};

class Scan : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scan, TakesAsksAndDropsRuns) {
  // The blocks, the counts and the positions asked about are compared separately, so a run that
  // was asked about and then dropped still shows up in the last check.
  ImportHarness harness;
  harness.view.answers = {GetParam().answers.begin(), GetParam().answers.end()};
  const auto outcome = harness.Manual(GetParam().cardfile);

  std::string display;
  for (std::size_t i = 0; i < GetParam().taken.size(); ++i) {
    // Blocks are numbered by runs taken, not by cards, so a dropped run leaves no gap in the
    // numbers.
    display += ManualBlock(static_cast<std::int64_t>(i) + 1, GetParam().taken[i]);
  }
  EXPECT_EQ(harness.view.CollectedBlocks(), display);
  EXPECT_EQ(outcome.texts_found, static_cast<std::int64_t>(GetParam().taken.size()));
  EXPECT_EQ(outcome.cards_saved, outcome.texts_found);
  std::vector<std::int64_t> asked;
  for (const auto& question : harness.view.questions) asked.push_back(question.position);
  EXPECT_EQ(asked, GetParam().asked);
}

// Builds the rows when the tests are registered. Expected positions are worked out from the built
// file's size where the run ends with the file, and written as numbers where a later card closes
// it.
std::vector<ScanCase> ScanCases() {
  std::vector<ScanCase> cases;
  // One card whose text gives a run of length L, closed by the read past the end; Cancel.
  for (const int length : {3, 4, 5, 6, 9, 10}) {
    // The text is one letter shorter than the run, because the closing byte counts. Length 6
    // therefore needs "aaaaa".
    const std::string text(static_cast<std::size_t>(length - 1), 'a');
    const std::string cardfile = CardfileBuilder().Card("A", text).Build();
    // With 5 letters the file has 5 + 52 + 4 + 5 = 66 bytes, and the run is closed at 67.
    const auto end = static_cast<std::int64_t>(cardfile.size()) + 1;
    // Two limits meet in this row. Lengths up to 3 are dropped and lengths from 10 are taken, both
    // without a question. From 4 to 9 the run is asked about, and Cancel then drops 4 and 5 but
    // takes 6 and 9.
    cases.push_back({"RunLength" + std::to_string(length),
                     cardfile,
                     {},
                     length > 5 ? std::vector{text + '\0'} : std::vector<std::string>{},
                     length > 3 && length < 10 ? std::vector{end} : std::vector<std::int64_t>{}});
  }
  {
    const std::string cardfile = CardfileBuilder().Card("A", "abcdefgh").Build();
    // The run has length 9, which Cancel takes in the RunLength9 row, so this row is what tells No
    // and Cancel apart.
    cases.push_back({"NoDropsARunThatCancelWouldTake",
                     cardfile,
                     {Answer::No},
                     {},
                     {static_cast<std::int64_t>(cardfile.size()) + 1}});
  }
  // "abcd" ends at the second card's first zero byte, position 118.
  cases.push_back({"AfterNoALongRunIsTaken",
                   CardfileBuilder().Card("A", "abcd").Card("B", "0123456789").Build(),
                   {Answer::No},
                   {"0123456789\0"s},
                   {118}});
  // "x" and its closing byte make a run of 2, too short to be asked about, and the earlier Yes
  // does not carry over to it.
  cases.push_back({"AfterYesAShortRunIsDropped",
                   CardfileBuilder().Card("A", "abcd").Card("B", "x").Build(),
                   {Answer::Yes},
                   {"abcd\0"s},
                   {118}});
  // 136 bytes: the final run is closed by the read past the end at 137; Cancel takes it.
  cases.push_back({"AbcdefAt137",
                   CardfileBuilder().Card("A", "one two three").Card("B", "abcdef").Build(),
                   {},
                   {"one two three\0"s, "abcdef\0"s},
                   {137}});
  // The trailing zero byte closes the run inside the file, so the read past the end has no text
  // left to take.
  cases.push_back({"EndsWithAZeroByte",
                   CardfileBuilder().Card("A", "0123456789").Trailer("\0"s).Build(),
                   {},
                   {"0123456789\0"s},
                   {}});
  // 57 bytes are the header and one index entry, so the file stops just where its only card should
  // begin.
  cases.push_back(
      {"EndsAfterItsIndex", CardfileBuilder().Card("A", "").Build().substr(0, 57), {}, {}, {}});
  // Without cards the scan starts after the header; from position 1 "MGC" and the
  // count's zero byte would make a doubtful run of length 4.
  cases.push_back({"CountZeroScansFromSix", "MGC\0\0"s + "0123456789", {}, {"0123456789\0"s}, {}});
  {
    const std::string cardfile = CardfileBuilder().Card("A", "   abcd").Build();
    cases.push_back({"LeadingSpaces",
                     cardfile,
                     {},
                     {"   abcd\0"s},
                     {static_cast<std::int64_t>(cardfile.size()) + 1}});
  }
  // Both length bytes of a 300-letter text (44 and 1) lead its run.
  cases.push_back(
      {"ThreeHundredLetters",
       CardfileBuilder().Card("A", "ab").Card("B", std::string(300, 'y')).Card("C", "cd").Build(),
       {},
       {"\x2C\x01"s + std::string(300, 'y') + '\0'},
       {}});
  // The blank card gives no run of its own, so the third card's text becomes the second block.
  cases.push_back({"EmptyCardInTheMiddle",
                   CardfileBuilder()
                       .Card("A", "one two three")
                       .Card("B", "")
                       .Card("C", "four five six")
                       .Build(),
                   {},
                   {"one two three\0"s, "four five six\0"s},
                   {}});
  {
    CardSpec picture;
    picture.title = "P";
    picture.picture_length = 0x4241;  // "AB": no zero byte after the text before it
    picture.picture = "0123456789";
    // The scan does not follow the length fields: 0x4241 is stored low byte first as "AB", and
    // with no zero byte in between, text, length and picture bytes form one run.
    cases.push_back({"PictureLengthJoinsTheRunBefore",
                     CardfileBuilder().Card("A", "one two three").Card(picture).Build(),
                     {},
                     {"one two threeAB0123456789\0"s},
                     {}});
  }
  return cases;
}

// The row names become part of the test names, so each must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Table, Scan, ::testing::ValuesIn(ScanCases()),
                         [](const auto& row) { return row.param.name; });

// The spaces count towards the length, 3 + 4 + 1 = 8, which is why the cancelled question still
// takes the run. Without them it would have length 5 and be dropped.
TEST(ManualImport, LeadingSpacesAreShownButNeitherAskedAboutNorStored) {
  ImportHarness harness;
  harness.Manual(CardfileBuilder().Card("A", "   abcd").Build());
  ASSERT_EQ(harness.view.questions.size(), 1u);
  EXPECT_EQ(harness.view.questions[0].text,
            "Is the follwing text a valid record\r\rStarting here>abcd\0<Ending here"s);
  EXPECT_EQ(harness.view.questions[0].length, 8);
  EXPECT_EQ(harness.Records(), CompleteRecord("A", "efgh\0"s));
}

TEST(ManualImport, AThreeHundredLetterRunKeepsItsFirst300CharactersInTheRecord) {
  ImportHarness harness;
  harness.Manual(
      CardfileBuilder().Card("A", "ab").Card("B", std::string(300, 'y')).Card("C", "cd").Build());
  // The run is 303 bytes long: two length bytes, 300 letters and the closing byte. The record
  // holds 300, so 298 letters remain, each moved from y to }. The text lands beside title A
  // because the run of "ab" before it was dropped and used up no record.
  EXPECT_EQ(harness.Records(), CompleteRecord("A", "\x2C\x01"s + std::string(298, '}')) +
                                   TitleRecord("B") + TitleRecord("C"));
}

// Texts fill the records in the order they are taken, with no link back to the card they came
// from, so a card without a run shifts each later text by one title.
TEST(ManualImport, AnEmptyCardMovesTheNextTextUpBesideItsTitle) {
  ImportHarness harness;
  harness.Manual(CardfileBuilder()
                     .Card("A", "one two three")
                     .Card("B", "")
                     .Card("C", "four five six")
                     .Build());
  EXPECT_EQ(harness.Records(), CompleteRecord("A", EncodeText("one two three\0"s)) +
                                   CompleteRecord("B", EncodeText("four five six\0"s)) +
                                   TitleRecord("C"));
}

// Both imports start with a count of 0 and an empty record store.
class CleanStart : public ::testing::TestWithParam<bool> {};

TEST_P(CleanStart, DropsStaleRecordsAndResetsTheCount) {
  ImportHarness harness;
  // Four old records against two new cards: if the store were not emptied, records 3 and 4 would
  // remain behind the new ones and the final comparison would fail.
  for (std::int64_t record = 1; record <= 4; ++record) {
    SaveTitleToFile(harness.records, record, "Stale");
  }
  // A count left at 9 would send the first text to record 10 instead of record 1.
  harness.context.cards_saved = 9;
  const std::string cardfile =
      CardfileBuilder().Card("A", "one two three").Card("B", "four five six").Build();
  std::int64_t saved = 0;
  if (GetParam()) {
    const auto outcome = harness.Automatic(cardfile);
    EXPECT_TRUE(outcome.succeeded);
    saved = outcome.cards_saved;
  } else {
    saved = harness.Manual(cardfile).cards_saved;
  }
  EXPECT_EQ(saved, 2);
  EXPECT_EQ(harness.context.cards_saved, 2);
  const std::string end = GetParam() ? "" : "\0"s;  // the manual import keeps the zero byte
  EXPECT_EQ(harness.Records(), CompleteRecord("A", EncodeText("one two three" + end)) +
                                   CompleteRecord("B", EncodeText("four five six" + end)));
}

INSTANTIATE_TEST_SUITE_P(Imports, CleanStart, ::testing::Values(true, false), [](const auto& row) {
  return std::string(row.param ? "Automatic" : "Manual");
});

}  // namespace
}  // namespace pandrel
