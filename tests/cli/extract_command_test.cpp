// crd2pandrel --extract: a folder per Cardfile, its report as text and JSON, and the folders it
// must not touch.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "cli_harness.h"

namespace pandrel::testing {
namespace {

namespace fs = std::filesystem;

std::string Recipes() {
  return CardfileBuilder()
      .Card(PlainCard("Apple pie", "short"))
      .Card(PlainCard("Dumplings", std::string(440, 'd')))
      .Build();
}

std::string Pictures() {
  return CardfileBuilder()
      .Card(WithPicture(PlainCard("Logo", "logo"), std::string(16, '\xAA'), 16, 8))
      .Card(WithPicture(PlainCard("Torn", "torn"), std::string(4, '\xAA'), 64, 64))
      .Build();
}

TEST(ExtractCommand, WritesAFolderPerCardfileAndSaysWhatIsInIt) {
  TempFolder folder;
  const fs::path recipes = folder.Write("recipes.crd", Recipes());
  const fs::path pictures = folder.Write("PICTURES.CRD", Pictures());
  const fs::path out = folder.path() / "kept";
  const CommandResult result =
      RunInProcess({"--extract", out.string(), recipes.string(), pictures.string()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, recipes.string() + " -> " + (out / "recipes").string() +
                            ": 2 cards kept in 4 files\n" + pictures.string() + " -> " +
                            (out / "PICTURES").string() +
                            ": 2 cards kept in 5 files\n"
                            "  card 2 \"Torn\": its picture is not extracted: its declared size "
                            "of 64 x 64 pixels needs 512 bytes, but its block holds 4\n");
  EXPECT_EQ(ReadFile(out / "recipes" / "002 Dumplings.txt"), std::string(440, 'd'));
  EXPECT_TRUE(fs::is_regular_file(out / "PICTURES" / "001 Logo.png"));
  EXPECT_FALSE(fs::exists(out / "PICTURES" / "002 Torn.png"));
  EXPECT_FALSE(fs::exists(folder.path() / "recipes.pandrel")) << "--extract writes no records";

  // Once there, a folder is kept, and --force replaces it.
  const CommandResult again = RunInProcess({"--extract", out.string(), recipes.string()});
  EXPECT_EQ(again.exit_code, 1);
  EXPECT_EQ(again.err, "crd2pandrel: " + recipes.string() + ": " + (out / "recipes").string() +
                           ": it exists already (--force replaces a folder that --extract "
                           "wrote)\n");
  EXPECT_EQ(RunInProcess({"--extract", out.string(), "--force", recipes.string()}).exit_code, 0);
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

TEST(ExtractCommand, JsonNamesTheFilesWrittenAndEachIsThere) {
  TempFolder folder;
  const fs::path pictures = folder.Write("pictures.crd", Pictures());
  const fs::path other = folder.Write("other.crd", "not a Cardfile at all");
  const fs::path out = folder.path() / "kept";
  const CommandResult result =
      RunInProcess({"--json", "--extract", out.string(), other.string(), pictures.string()});
  EXPECT_EQ(result.exit_code, 1);
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0]["written"], false);
  EXPECT_NE(lines[0]["error"].get<std::string>().find("not a Cardfile"), std::string::npos)
      << lines[0];
  EXPECT_EQ(lines[0]["files"], nlohmann::json::array());
  EXPECT_FALSE(fs::exists(out / "other"));

  EXPECT_EQ(lines[1]["written"], true);
  EXPECT_EQ(lines[1]["folder"], (out / "pictures").string());
  EXPECT_EQ(lines[1]["files"], nlohmann::json::parse(R"(["001 Logo.txt", "001 Logo.png",
      "002 Torn.txt", "index.json", "index.html"])"));
  for (const auto& file : lines[1]["files"]) {
    EXPECT_TRUE(fs::is_regular_file(out / "pictures" / file.get<std::string>())) << file;
  }
  ASSERT_EQ(lines[1]["problems"].size(), 1u);
  EXPECT_EQ(lines[1]["problems"][0]["card"], 2);
  EXPECT_EQ(lines[1]["problems"][0]["title"], "Torn");
}

TEST(ExtractCommand, WrongUsesAreRefused) {
  TempFolder folder;
  const fs::path recipes = folder.Write("recipes.crd", Recipes());
  const std::string out = (folder.path() / "kept").string();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--extract", out},
           {"--extract", out, "-"},
           {"--extract", "", recipes.string()},
           {"--extract", out, "-o", "x", recipes.string()},
           {"--extract", out, "--manual", recipes.string()},
           {"--extract", out, "--check", recipes.string()},
       }) {
    const CommandResult result = RunInProcess(args, Recipes());
    EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args) << result.err;
  }
  EXPECT_FALSE(fs::exists(out));
  // The same Cardfile named twice would write the same folder twice.
  const CommandResult twice = RunInProcess({"--extract", out, recipes.string(), recipes.string()});
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_NE(twice.err.find("written for an earlier CARDFILE"), std::string::npos) << twice.err;
}

}  // namespace
}  // namespace pandrel::testing
