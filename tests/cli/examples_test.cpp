// The README's worked examples of --check and --structure, on the Cardfiles that
// scripts/example-cardfiles writes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "pandrel/record_fields.h"

#ifndef PANDREL_SOURCE_DIR
#error "PANDREL_SOURCE_DIR must name the project's folder"
#endif

namespace pandrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs the command on three generated Cardfiles and compares its whole report with the expected
// text, so that a single changed word shows up. SetUp fills a fresh temporary folder through the
// script before each test body, and the expected strings are built from the same paths the command
// is given, because its reports repeat them. One test asks --check what each file needs. The other
// converts two of the files, reads back a record, then feeds in a truncated copy that must fail
// without leaving output.
class ExampleCardfiles : public ::testing::Test {
 protected:
  // ASSERT_EQ returns from the function it stands in, which a constructor does not allow, so the
  // script runs from SetUp. A failure here also keeps the test body from running.
  void SetUp() override {
    const std::string script = std::string(PANDREL_SOURCE_DIR) + "/scripts/example-cardfiles";
    // The single quotes keep a path with spaces together as one word for the shell, so neither
    // path may itself contain a single quote.
    const std::string command = "'" + script + "' '" + folder_.path().string() + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }
  // Nothing is looked up on disk, so this also names the .pandrel outputs before they exist.
  std::string Path(const char* name) const { return (folder_.path() / name).string(); }

  TempFolder folder_;
};

TEST_F(ExampleCardfiles, CheckNamesWhatEachExampleNeeds) {
  const CommandResult result =
      RunInProcess({"--check", Path("addresses.crd"), Path("recipes.crd"), Path("garden.crd")});
  // The exit code is 1 although all three files are reported in full: recipes.crd is one that the
  // plain Import cannot get through.
  EXPECT_EQ(result.exit_code, 1);
  // The files are reported in the order of the arguments. For "Pancakes", 310 is 0x136, whose low
  // byte is 0x36, or 54, so a reader that goes by the low byte alone would stop 256 characters
  // short and take the rest of the text for the next card.
  EXPECT_EQ(result.out,
            Path("addresses.crd") +
                ": MGC Cardfile, 3 cards\n"
                "  Import: reads every card\n"
                "  --structure: reads every card\n"
                "  Manual Import: 0 questions\n"
                "  Use: Import\n"
                "  --extract writes:\n"
                "    card 1 \"Baker, Ann\": 001 Baker, Ann.txt\n"
                "    card 2 \"Carter, Jim\": 002 Carter, Jim.txt\n"
                "    card 3 \"Dunn, Rose\": 003 Dunn, Rose.txt\n" +
                Path("recipes.crd") +
                ": MGC Cardfile, 3 cards\n"
                "  Import: loses its way at card 1 \"Pancakes\": its text of 310 characters is "
                "longer than the 255 that the low byte of its length can give\n"
                "  --structure: reads every card\n"
                "  card 1 \"Pancakes\": text of 310 characters, cut to 300\n"
                "  Manual Import: 1 question\n"
                "  Use: --structure\n"
                "  --extract writes:\n"
                "    card 1 \"Pancakes\": 001 Pancakes.txt\n"
                "    card 2 \"Toast\": 002 Toast.txt\n"
                "    card 3 \"Lemonade\": 003 Lemonade.txt\n" +
                Path("garden.crd") +
                ": RRG Cardfile, 3 cards\n"
                "  Import: reads every card (by its structure, as every RRG Cardfile)\n"
                "  card 1 \"Garden plan\": embedded object (PBrush) of 717 bytes\n"
                "  card 3 \"Diary\": text of 313 characters, cut to 300\n"
                "  Manual Import: 7 questions\n"
                "  Use: Import\n"
                "  --extract writes:\n"
                "    card 1 \"Garden plan\": 001 Garden plan.txt, 001 Garden plan.bmp, 001 "
                "Garden plan.png, 001 Garden plan.presentation.png\n"
                "    card 2 \"Seeds\": 002 Seeds.txt\n"
                "    card 3 \"Diary\": 003 Diary.txt\n");
}

TEST_F(ExampleCardfiles, StructureImportReadsRecipesAndGarden) {
  const CommandResult recipes = RunInProcess({"--structure", Path("recipes.crd")});
  EXPECT_EQ(recipes.exit_code, 0) << recipes.err;
  // Without -o the output lands beside the Cardfile, with .pandrel in place of its extension.
  EXPECT_EQ(recipes.out, Path("recipes.crd") + " -> " + Path("recipes.pandrel") +
                             ": 3 Cards\n"
                             "  record 1 \"Pancakes\": text of 310 characters cut to 300\n"
                             "  1 text cut to 300 characters: crd2pandrel --extract DIR " +
                             Path("recipes.crd") + " keeps them whole\n");
  const CommandResult garden = RunInProcess({Path("garden.crd")});
  EXPECT_EQ(garden.exit_code, 0) << garden.err;
  EXPECT_EQ(garden.out, Path("garden.crd") + " -> " + Path("garden.pandrel") +
                            ": 3 Cards\n"
                            "  card 1 \"Garden plan\": embedded object (PBrush) of 717 bytes "
                            "skipped\n"
                            "  record 3 \"Diary\": text of 313 characters cut to 300\n"
                            "  1 text cut to 300 characters and 1 object skipped: crd2pandrel "
                            "--extract DIR " +
                            Path("garden.crd") + " keeps them whole\n");
  const std::string records = ReadFile(Path("garden.pandrel"));
  // One record of 332 bytes per card, 996 in all. A wrong size ends the test before any record is
  // compared.
  ASSERT_EQ(records.size(), 3u * 332);
  // Skipping the embedded object must not cost the card its text: the first record still holds the
  // title and both lines.
  EXPECT_EQ(records.substr(0, 332),
            CompleteRecord("Garden plan", EncodeText("The garden plan, drawn in 1993.\r\nRoses "
                                                     "along the south wall.")));

  // Cut short inside the last card's text: named, and nothing written.
  const std::string bytes = ReadFile(Path("garden.crd"));
  // Cards 1 and 2 lie whole before the cut, yet they are not saved either: one unreadable card
  // fails the whole conversion.
  const fs::path broken = folder_.Write("broken.crd", bytes.substr(0, 1200));
  const CommandResult failed = RunInProcess({broken.string()});
  EXPECT_EQ(failed.exit_code, 1);
  EXPECT_EQ(failed.err, "crd2pandrel: " + broken.string() +
                            ": Card 3 \"Diary\" cannot be read: its text runs past the end of "
                            "the file\n");
  EXPECT_FALSE(fs::exists(folder_.path() / "broken.pandrel"));
}

}  // namespace
}  // namespace pandrel::testing
