// crd2pandrel --extract: a folder per Cardfile, its report as text and JSON, and the folders it
// must not touch.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <csignal>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "sanitizers.h"

namespace pandrel::testing {
namespace {

namespace fs = std::filesystem;

// Runs --extract on built Cardfiles and checks the folders it makes against what it reports, as
// text and as JSON. Most tests call the command in-process through RunInProcess; the memory and
// interruption tests start the built binary instead, because an address space limit and a signal
// must hit a process other than the test's own. Each test works in its own TempFolder, with the
// extracted folders under "kept" inside it. The small Cardfiles come from Recipes and Pictures,
// whose second cards are the awkward ones.
constexpr bool kSanitized = pandrel::testing::kAddressSanitizer;

// The second text has 440 characters, more than the 300 that a record keeps, so a cut on the way
// to the extracted file would show.
std::string Recipes() {
  return CardfileBuilder()
      .Card(PlainCard("Apple pie", "short"))
      .Card(PlainCard("Dumplings", std::string(440, 'd')))
      .Build();
}

// At one bit per pixel, the first picture needs 2 bytes for each of its 8 rows, exactly the 16
// given. The second declares 64 x 64 pixels, 8 bytes for each of 64 rows or 512 bytes, but holds
// 4, so its text can be kept and its picture cannot.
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
  // The counts include index.json and index.html: two texts and two indexes make 4 files, and
  // Pictures adds one PNG to make 5. The folder takes the Cardfile's name without its extension
  // and with its case kept, and a picture that cannot be extracted is reported without failing the
  // run.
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
  // Directory iteration lists hidden entries too, so exactly two means that the replacement left
  // neither a temporary folder nor a copy of the old one beside "recipes" and "PICTURES".
  EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

TEST(ExtractCommand, JsonNamesTheFilesWrittenAndEachIsThere) {
  TempFolder folder;
  const fs::path pictures = folder.Write("pictures.crd", Pictures());
  const fs::path other = folder.Write("other.crd", "not a Cardfile at all");
  const fs::path out = folder.path() / "kept";
  // The bad file comes first, to show that it does not stop the good one after it, while the exit
  // code still reports the failure.
  const CommandResult result =
      RunInProcess({"--json", "--extract", out.string(), other.string(), pictures.string()});
  EXPECT_EQ(result.exit_code, 1);
  const auto lines = JsonLines(result.out);
  // Each input has one line, in the order of the arguments. The lines are indexed below, so a
  // wrong count has to end the test here.
  ASSERT_EQ(lines.size(), 2u) << result.out;
  EXPECT_EQ(lines[0]["written"], false);
  EXPECT_NE(lines[0]["error"].get<std::string>().find("not a Cardfile"), std::string::npos)
      << lines[0];
  // A failed Cardfile still has a "files" list, only empty, so a reader of the JSON can loop over
  // it without a special case.
  EXPECT_EQ(lines[0]["files"], nlohmann::json::array());
  EXPECT_FALSE(fs::exists(out / "other"));

  EXPECT_EQ(lines[1]["written"], true);
  EXPECT_EQ(lines[1]["folder"], (out / "pictures").string());
  // The order counts in this comparison: each card's text comes before its picture, and the
  // indexes come last. "002 Torn.png" is missing because that picture is listed under "problems"
  // instead.
  EXPECT_EQ(lines[1]["files"], nlohmann::json::parse(R"(["001 Logo.txt", "001 Logo.png",
      "002 Torn.txt", "index.json", "index.html"])"));
  for (const auto& file : lines[1]["files"]) {
    EXPECT_TRUE(fs::is_regular_file(out / "pictures" / file.get<std::string>())) << file;
  }
  ASSERT_EQ(lines[1]["problems"].size(), 1u);
  // Cards are numbered from 1 here, as in the file names.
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
    // Exit code 2 marks a wrong command line, as against 1 for a Cardfile that could not be
    // handled.
    EXPECT_EQ(result.exit_code, 2) << ::testing::PrintToString(args) << result.err;
  }
  // The arguments are refused before anything is created, so even the outer folder must not be
  // there after all six runs.
  EXPECT_FALSE(fs::exists(out));
  // The same Cardfile named twice would write the same folder twice.
  const CommandResult twice = RunInProcess({"--extract", out, recipes.string(), recipes.string()});
  // A repeated Cardfile counts as a failure of that file, not as a wrong command line, hence 1 and
  // not 2.
  EXPECT_EQ(twice.exit_code, 1);
  EXPECT_NE(twice.err.find("written for an earlier CARDFILE"), std::string::npos) << twice.err;
}

// Declared sizes cost nothing: pictures and bitmaps that claim 65535 x 65535 pixels over a few
// bytes are named and passed over within the input and 64 MB of address space.
TEST(ExtractCommand, MemoryStaysWithinTheInputAnd64MbWhateverTheDeclaredSizes) {
  TempFolder folder;
  CardfileBuilder pictures;
  for (int i = 0; i < 400; ++i) {
    pictures.Card(WithPicture(PlainCard("P" + std::to_string(i), "text"), std::string(4000, 'p'),
                              65535, 65535));
  }
  std::string dib;
  // These are the first three fields of a Windows bitmap header: its own size of 40 bytes, then
  // the width and the height, each written low byte first.
  for (const std::uint32_t field : {40u, 65535u, 65535u}) {
    for (int i = 0; i < 4; ++i) dib += static_cast<char>((field >> (8 * i)) & 0xFF);
  }
  // One plane and 24 bits per pixel follow. The length of 4 is given because the literal contains
  // zero bytes, which would otherwise end it early. The first 24 of the 4,000 zeros complete the
  // header; the pixels it declares would take 196,608 bytes a row, over 12 GB in all.
  dib += std::string("\x01\x00\x18\x00", 4) + std::string(4000, '\0');
  PresentationSpec presentation;
  presentation.class_name = "DIB";
  presentation.data = dib;
  ObjectSpec object = ObjectOf(ObjectKind::Static);
  object.presentation = presentation;
  CardfileBuilder objects;
  objects.ObjectFormat(1);
  for (int i = 0; i < 400; ++i) objects.Card(ObjectCard("O" + std::to_string(i), "text", object));
  const fs::path first = folder.Write("pictures.crd", pictures.Build());
  const fs::path second = folder.Write("objects.crd", objects.Build());
  const std::uintmax_t input = fs::file_size(first) + fs::file_size(second);
  // Under AddressSanitizer, whose shadow memory no address space limit allows, the same run
  // shows that no declared size is allocated.
  const std::string limit =
      kSanitized ? "" : "ulimit -v " + std::to_string((input >> 10) + (64 << 10)) + " && ";
  // ulimit -v counts in KB, so the input is shifted by 10 and 64 MB becomes 64 << 10. The limit is
  // set in the shell that system() starts and leaves the test's own process alone; exec then puts
  // the command in that shell's place.
  const std::string command = limit + "exec '" CRD2PANDREL_PATH "' --extract '" +
                              (folder.path() / "kept").string() + "' '" + first.string() + "' '" +
                              second.string() + "' >'" + (folder.path() / "out").string() + "'";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  const std::string report = ReadFile(folder.path() / "out");
  // Titles count from 0 and cards from 1, so P399 is card 400, the last one: the run got through
  // the whole file. A row of 65,535 one-bit pixels takes 8,192 bytes, and 65,535 such rows give
  // the 536,862,720 in the message.
  EXPECT_NE(report.find("card 400 \"P399\": its picture is not extracted: its declared size of "
                        "65535 x 65535 pixels needs 536862720 bytes, but its block holds 4000"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("card 400 \"O399\": its picture is kept as it stands, not as PNG"),
            std::string::npos)
      << report;
}

// Stopped while the folder is being built, the command leaves it whole or not at all, and no
// hidden folder behind.
TEST(ExtractCommand, AnInterruptedRunLeavesNoHalfFolder) {
  TempFolder folder;
  CardfileBuilder builder;
  // So many cards give the signal time to arrive while files are still being written.
  for (int i = 0; i < 2000; ++i) builder.Card(PlainCard("Card " + std::to_string(i), "text"));
  const fs::path input = folder.Write("many.crd", builder.Build());
  const fs::path out = folder.path() / "kept";
  fs::create_directory(out);
  // The watch is set up before the child starts, so the hidden folder cannot appear unnoticed. It
  // needs an existing folder, which is why "kept" is created beforehand.
  FolderWatch watch(out);
  ChildProcess child({"--extract", out.string(), input.string()});
  ASSERT_TRUE(watch.WaitForHiddenFile(child.pid())) << "the folder is built under a hidden name";
  ASSERT_EQ(::kill(child.pid(), SIGTERM), 0);
  const int status = child.Wait();
  // The command has to die of the signal itself, so that whoever started it can tell an
  // interruption from an ordinary exit code.
  ASSERT_TRUE(WIFSIGNALED(status)) << status << child.Err();
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // An empty folder passes without entering the loop: that is the "not at all" case.
  for (const auto& entry : fs::directory_iterator(out)) {
    EXPECT_EQ(entry.path().filename(), "many") << "no hidden folder is left";
    // 2,000 texts, index.json and index.html.
    EXPECT_EQ(std::distance(fs::directory_iterator(entry.path()), fs::directory_iterator()), 2002)
        << "a folder that is there is whole";
  }
}

}  // namespace
}  // namespace pandrel::testing
