// What the report keeps of an import, and what a typed answer may cost, stay bounded whatever
// the Cardfile cuts or the user types.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "small_cardfiles.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;

// A header of no cards, then `runs` runs of 300 characters, each cut to 300 by its closing zero.
std::string CutRuns(int runs) {
  // The length is given because the bytes after MGC are zeros, at which a plain C string would
  // end.
  std::string bytes("MGC\0\0", 5);
  for (int i = 0; i < runs; ++i) {
    bytes += std::string(300, static_cast<char>('a' + i % 26));
    bytes += '\0';
  }
  return bytes;
}

// Makes 1500 cuts, 500 above the report's limit of 1000, and reads the same import as text and as
// JSON. Both must name the first 1000 and only count the rest, while the file still gets 1500
// records.
TEST(CutTexts, AreNamedUpToAThousandAndCountedBeyond) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("runs.crd", CutRuns(1500));
  const fs::path output = folder.path() / "runs.pandrel";

  const CommandResult text = RunInProcess({"-m", "-a", "yes", cardfile.string()});
  // Needs -f because the text run before it has already written runs.pandrel.
  const CommandResult json = RunInProcess({"-m", "-a", "yes", "--json", "-f", cardfile.string()});

  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(fs::file_size(output), 1500u * 332) << "every record is written all the same";
  // The 301 characters are the 300 letters and the closing zero. The title is empty since the
  // header lists no cards.
  EXPECT_NE(text.out.find("\n  record 1000 \"\": text of 301 characters cut to 300\n"
                          "  and 500 more texts cut to 300\n"),
            std::string::npos)
      << text.out.substr(text.out.size() - std::min<std::size_t>(text.out.size(), 200));
  EXPECT_EQ(text.out.find("record 1001 "), std::string::npos);
  ASSERT_EQ(json.exit_code, 0) << json.err;
  const auto line = JsonLines(json.out).at(0);
  EXPECT_EQ(line["texts_cut"], 1500);
  EXPECT_EQ(line["cut_left_out"], 500);
  ASSERT_EQ(line["cut"].size(), 1000u);
  // Index 999 is the thousandth entry; records are numbered from 1.
  EXPECT_EQ(line["cut"][999]["record"], 1000);
}

// The limit itself: with exactly 1000 cuts the last one is still named and cut_left_out is 0, so
// an off-by-one in either direction shows here or in the test above.
TEST(CutTexts, AreAllNamedWhenNoMoreThanAThousand) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("runs.crd", CutRuns(1000));

  const CommandResult json = RunInProcess({"-m", "-a", "yes", "--json", cardfile.string()});

  ASSERT_EQ(json.exit_code, 0) << json.err;
  const auto line = JsonLines(json.out).at(0);
  EXPECT_EQ(line["texts_cut"], 1000);
  EXPECT_EQ(line["cut_left_out"], 0);
  EXPECT_EQ(line["cut"].size(), 1000u);
}

struct LongAnswerCase {
  const char* name;
  std::size_t length;  // of the first answer line, all 'y'
  bool echoed;         // else it is refused as too long
};

class LongAnswer : public ::testing::TestWithParam<LongAnswerCase> {};

// Sends an overlong line of y before two proper answers. If any part of it counted as Yes or were
// left in the input, the first question would not end as no or the second not as yes.
TEST_P(LongAnswer, IsABadAnswerAskedAgainAndNeverEchoedWhole) {
  const LongAnswerCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  const std::string first(c.length, 'y');

  // The bad first line, then No for "abc" and Yes for "hello".
  const CommandResult result =
      RunInProcess({"--json", "-m", cardfile.string()}, first + "\nn\ny\n", false);

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto line = JsonLines(result.out).at(0);
  ASSERT_EQ(line["questions"].size(), 2u);
  EXPECT_EQ(line["questions"][0]["answer"], "no");
  EXPECT_EQ(line["questions"][1]["answer"], "yes");
  EXPECT_EQ(result.err.find(first) != std::string::npos, c.echoed);
  const std::string refused = "an answer of more than 4096 characters is none";
  EXPECT_EQ(result.err.find(refused) != std::string::npos, !c.echoed) << result.err.size();
  // Leaves room for one echoed answer of 4096 characters and 2048 of questions and messages, far
  // below the megabyte case.
  EXPECT_LT(result.err.size(), 4096 + 2048);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LongAnswer,
                         ::testing::Values(LongAnswerCase{"longest_kept", 4096, true},
                                           LongAnswerCase{"one_too_long", 4097, false},
                                           LongAnswerCase{"a_megabyte", 1 << 20, false}),
                         RowName());

// The 100,000 characters have no line end, so one refusal uses up the whole input. Asking again
// then finds nothing to read, and both questions are answered cancel.
TEST(UnendedAnswer, IsRefusedAsTooLongAndThenTheInputHasEnded) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());

  const CommandResult result =
      RunInProcess({"--json", "-m", cardfile.string()}, std::string(100'000, 'n'), false);

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto line = JsonLines(result.out).at(0);
  ASSERT_EQ(line["questions"].size(), 2u);
  for (const auto& question : line["questions"]) EXPECT_EQ(question["answer"], "cancel");
  EXPECT_NE(result.err.find("more than 4096 characters"), std::string::npos);
  EXPECT_NE(result.err.find("the input has ended"), std::string::npos);
  EXPECT_LT(result.err.size(), 4096);
}

}  // namespace
}  // namespace pandrel::testing
