// crd2pandrel run in-process: what it writes, where, and what it refuses.

#include "crd2pandrel/command.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <optional>
#include <set>
#include <sstream>

#include "bad_inputs.h"
#include "cardfile_builder.h"
#include "cli_harness.h"
#include "crd2pandrel/display.h"
#include "fault_fixtures.h"
#include "pandrel/code_page.h"
#include "pandrel/messages.h"
#include "small_cardfiles.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;
using cli::ImportMode;

// 1-based position of the zero byte that closes the run "abc".
std::int64_t AbcRunEnd(const std::string& cardfile) {
  // The explicit length 4 keeps the zero byte in the search string; built from the literal alone
  // it would end at "abc" and match text that no zero follows. If "abc" starts at 0-based offset
  // p, its zero byte sits at offset p + 3, which is position p + 4 when counting from 1.
  return static_cast<std::int64_t>(cardfile.find(std::string("abc\0", 4))) + 4;
}

// Lists one level only: a subfolder appears by its name and its contents do not. Hidden files are
// included, so a leftover temporary file makes a comparison with the expected set fail. The set
// also removes any dependence on the order in which the file system returns entries.
std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// ---------------------------------------------------------------------------------------------

struct ImportCase {
  const char* name;
  // Holds just what differs between the rows; the test appends --json and the Cardfile's path
  // after these.
  std::vector<std::string> options;
  ImportMode mode;
  // Has to agree with the -a value in options, since it goes to the reference import while options
  // goes to the command. If the two drift apart, the byte comparison is between two different
  // imports.
  Answer answer;
  // Counts the cards whose text was stored, not the records written: the row that answers no saves
  // 1 card and still writes 3 records.
  std::int64_t cards_saved;
};

// Checks the command against the windows' import instead of against stored bytes, so a change to
// the record format has to reach both ways of importing before these rows pass again.
class SameBytesAsTheWindows : public ::testing::TestWithParam<ImportCase> {};

TEST_P(SameBytesAsTheWindows, ForEveryWayOfImporting) {
  const ImportCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  std::vector<std::string> args = c.options;
  args.insert(args.end(), {"--json", cardfile.string()});

  const CommandResult result = RunInProcess(args);

  // Stops here on a failed run, because the checks below read an output file and a JSON line that
  // would not exist, and the error text is the useful part of the failure.
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const WindowsImport windows = ImportTheWindowsWay(cardfile, c.mode, c.answer);
  ASSERT_TRUE(windows.succeeded);
  const std::string written = ReadFile(folder.path() / "cards.pandrel");
  // A record takes 332 bytes and each of the three cards gets one whatever the answer, so the file
  // is 996 bytes even when two texts are refused.
  EXPECT_EQ(written.size(), 3u * 332u);
  // Compared inside EXPECT_TRUE so that a failure prints the short message and not two blocks of
  // binary records.
  EXPECT_TRUE(written == windows.bytes) << "the command's records differ from the windows'";
  EXPECT_EQ(JsonLines(result.out).at(0)["cards_saved"], c.cards_saved);
}

// The Cardfile holds the texts "a long text here", "abc" and "hello", and the manual mode asks
// about the last two. Yes keeps both, giving 3 saved cards; No drops both, giving 1; Cancel drops
// the run of 4 as too short but keeps the run of 6, giving 2.
INSTANTIATE_TEST_SUITE_P(
    Imports, SameBytesAsTheWindows,
    ::testing::Values(
        ImportCase{"automatic", {}, ImportMode::Automatic, Answer::Cancel, 3},
        ImportCase{"manual_yes", {"-m", "-a", "yes"}, ImportMode::Manual, Answer::Yes, 3},
        ImportCase{"manual_no", {"--manual", "--answer", "no"}, ImportMode::Manual, Answer::No, 1},
        ImportCase{"manual_cancel", {"-m", "-a", "cancel"}, ImportMode::Manual, Answer::Cancel, 2}),
    RowName());

// The Cardfile lies in a subfolder so that an output written to the working folder or to the
// parent would be noticed: the records must appear next to their source.
TEST(Conversion, WritesTheRecordsBesideTheCardfileUnderItsName) {
  TempFolder folder;
  fs::create_directory(folder.path() / "cards");
  const fs::path cardfile = folder.Write(
      "cards/week.crd", CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Build());

  const CommandResult result = RunInProcess({cardfile.string()});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const fs::path output = folder.path() / "cards" / "week.pandrel";
  // Scrambled by hand: every character between '/' and '{' moves up by 4.
  EXPECT_EQ(ReadFile(output), CompleteRecord("Alpha", "sri") + CompleteRecord("Beta", "x{s"));
  // Standard output carries exactly one summary line for the input, with the source, the target
  // and the number of cards, and a clean run leaves standard error empty.
  EXPECT_EQ(result.out, cardfile.string() + " -> " + output.string() + ": 2 Cards\n");
  EXPECT_EQ(result.err, "");
  struct stat info {};
  ASSERT_EQ(::stat(output.c_str(), &info), 0);
  // A temporary file created with mode 0600 and then renamed into place would lack the group read
  // bit. The check relies on the tests running under a umask that lets the group read, such as
  // 022.
  EXPECT_NE(info.st_mode & S_IRGRP, 0u) << "the output should be as readable as any new file";
}

// ---------------------------------------------------------------------------------------------

struct PlacementCase {
  const char* name;
  // File names relative to the test's folder; a Cardfile is written under each before the command
  // runs.
  std::vector<std::string> inputs;
  std::vector<std::string> options;  // "{dir}" stands for the test's folder
  // Must have one entry for each input, because the test reads outputs[i] for inputs[i]. An entry
  // is either a plain name or a name directly under "out"; the bookkeeping of expected files
  // handles no deeper path.
  std::vector<std::string> outputs;  // in the order of the inputs, relative to the folder
};

// Looks at where the outputs land, and at the same time that nothing besides them is left in the
// folder or in its "out" subfolder.
class OutputPlacement : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(OutputPlacement, PutsEachOutputWhereAsked) {
  const PlacementCase& c = GetParam();
  TempFolder folder;
  // Made for every row, including those that do not use it, so the expected listing can name "out"
  // unconditionally.
  fs::create_directory(folder.path() / "out");
  std::vector<std::string> args;
  for (const std::string& input : c.inputs) {
    // Each Cardfile gets a title made from its own name, so two outputs that were swapped would
    // differ in their bytes. The title is cut to 40 characters before it goes into the card.
    const std::string title = "Card of " + input;
    args.push_back(
        folder.Write(input, CardfileBuilder().Card(title.substr(0, 40), "text").Build()).string());
  }
  // Taken by value because the placeholder is replaced in place, while the parameter row itself is
  // constant.
  for (std::string option : c.options) {
    if (const auto at = option.find("{dir}"); at != std::string::npos) {
      // The 5 is the length of "{dir}". Just the first occurrence in an option is replaced, which
      // is enough for the rows below.
      option.replace(at, 5, folder.path().string());
    }
    args.push_back(option);
  }

  const CommandResult result = RunInProcess(args);

  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The expected listing starts from what the test itself put in the folder; the loop then adds
  // each output to one of the two sets, according to its parent folder.
  std::set<std::string> expected_names(c.inputs.begin(), c.inputs.end());
  expected_names.insert("out");
  std::set<std::string> expected_in_out;
  for (std::size_t i = 0; i < c.inputs.size(); ++i) {
    const fs::path output = folder.path() / c.outputs[i];
    ASSERT_TRUE(fs::exists(output)) << c.outputs[i];
    // The reference import runs on the same input before the folder is listed, so anything it left
    // beside the Cardfile would also make the listing check below fail.
    EXPECT_EQ(ReadFile(output),
              ImportTheWindowsWay(folder.path() / c.inputs[i], ImportMode::Automatic).bytes);
    const fs::path relative(c.outputs[i]);
    // For "out/custom.rec" the parent is "out", so "custom.rec" is expected in the inner listing.
    // For "cards.pandrel" the parent is empty and the name belongs to the outer one. Two sets are
    // needed because Names does not descend into subfolders.
    if (relative.parent_path() == "out") {
      expected_in_out.insert(relative.filename().string());
    } else {
      expected_names.insert(c.outputs[i]);
    }
  }
  EXPECT_EQ(Names(folder.path()), expected_names) << "nothing else is written, nothing hidden";
  EXPECT_EQ(Names(folder.path() / "out"), expected_in_out);
}

// The default name swaps the last extension alone, so "archive.v2.crd" keeps its ".v2", and a name
// without an extension gets one added. With -o, an existing folder receives the default name
// inside it, while any other path is taken as the output file itself, with its extension left as
// given.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputPlacement,
    ::testing::Values(
        PlacementCase{"default", {"cards.crd"}, {}, {"cards.pandrel"}},
        PlacementCase{"dotted_name", {"archive.v2.crd"}, {}, {"archive.v2.pandrel"}},
        PlacementCase{"no_extension", {"notes"}, {}, {"notes.pandrel"}},
        PlacementCase{"file", {"cards.crd"}, {"-o", "{dir}/out/custom.rec"}, {"out/custom.rec"}},
        PlacementCase{"folder_for_one", {"cards.crd"}, {"-o", "{dir}/out"}, {"out/cards.pandrel"}},
        PlacementCase{"folder_for_several",
                      {"cards.crd", "more.crd"},
                      {"--output", "{dir}/out"},
                      {"out/cards.pandrel", "out/more.pandrel"}}),
    RowName());

// ---------------------------------------------------------------------------------------------

TEST(ExistingOutput, IsKeptWithoutForceAndReplacedWithIt) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  const fs::path output = folder.Write("cards.pandrel", "precious");

  // Without --force the run fails and the message names both the Cardfile and the file in the way,
  // then says which option would replace it.
  const CommandResult kept = RunInProcess({cardfile.string()});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_EQ(kept.err, "crd2pandrel: " + cardfile.string() + ": " + output.string() +
                          " already exists (--force replaces it)\n");
  EXPECT_EQ(ReadFile(output), "precious");

  // Run on the same folder after the refusal, so it also shows that the refused run left nothing
  // behind that hinders a later one.
  const CommandResult replaced = RunInProcess({"-f", cardfile.string()});
  EXPECT_EQ(replaced.exit_code, 0) << replaced.err;
  EXPECT_EQ(ReadFile(output), ImportTheWindowsWay(cardfile, ImportMode::Automatic).bytes);
  // The old content is replaced in full and no hidden temporary file stays in the folder once the
  // run has succeeded.
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
}

TEST(ExistingOutput, ALinkToNowhereCountsAsAFile) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  // fs::exists follows links and reports false for this one, so a check built on it alone would
  // take the output name for free.
  fs::create_symlink(folder.path() / "nowhere", folder.path() / "cards.pandrel");

  EXPECT_EQ(RunInProcess({cardfile.string()}).exit_code, 1);
  EXPECT_TRUE(fs::is_symlink(folder.path() / "cards.pandrel"));
  // Opening the output through the link would create the file it points to. That this file is
  // still missing shows the refusal came before any write.
  EXPECT_FALSE(fs::exists(folder.path() / "nowhere"));
}

TEST(ExistingOutput, TheCardfileItselfIsNeverReplaced) {
  TempFolder folder;
  const std::string bytes = QuestionCardfile();
  const fs::path cardfile = folder.Write("cards.crd", bytes);

  // Given with -f on purpose: with force the ordinary "already exists" refusal no longer applies,
  // so the refusal seen here has to come from comparing the output with the input.
  const CommandResult result = RunInProcess({"-f", "-o", cardfile.string(), cardfile.string()});

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.err.find("is the Cardfile itself"), std::string::npos) << result.err;
  // The file is read back in full, since a refusal that came after the Cardfile had been opened
  // for writing would already have emptied it.
  EXPECT_EQ(ReadFile(cardfile), bytes);
}

TEST(ExistingOutput, OneRunNeverWritesTheSameOutputTwice) {
  TempFolder folder;
  fs::create_directories(folder.path() / "a");
  fs::create_directories(folder.path() / "b");
  fs::create_directories(folder.path() / "out");
  const fs::path first = folder.Write("a/cards.crd", CardfileBuilder().Card("A", "first").Build());
  const fs::path second =
      folder.Write("b/cards.crd", CardfileBuilder().Card("B", "second").Build());

  // Both inputs are called cards.crd, so both would be written to out/cards.pandrel. Force permits
  // replacing a file from before the run, but not an output that this same run has just made.
  const CommandResult result =
      RunInProcess({"-f", "-o", (folder.path() / "out").string(), first.string(), second.string()});

  EXPECT_EQ(result.exit_code, 1);
  // rfind with position 0 can match only at the start, so this is a starts-with test: the first
  // error has to be about the second input, not the first.
  EXPECT_EQ(result.err.rfind("crd2pandrel: " + second.string() + ": ", 0), 0u) << result.err;
  // The first input's records survive; the collision costs the later input alone, though the exit
  // status is still 1.
  EXPECT_EQ(ReadFile(folder.path() / "out" / "cards.pandrel"),
            ImportTheWindowsWay(first, ImportMode::Automatic).bytes);
}

// ---------------------------------------------------------------------------------------------

TEST(Mismatch, IsReportedWithWhatToDoOnTheCommandLineAndWritesNothing) {
  // The same failing Cardfile is run twice, once for the text report and once for JSON, and the
  // folder is listed after both, so neither may write an output.
  TempFolder folder;
  // An empty text gives no text: the third card's text lands in record 2 and one is missing.
  const fs::path cardfile = folder.Write(
      "cards.crd",
      CardfileBuilder().Card("One", "one").Card("Two", "").Card("Three", "three").Build());

  const CommandResult plain = RunInProcess({cardfile.string()});
  EXPECT_EQ(plain.exit_code, 1);
  const std::string named = "crd2pandrel: " + cardfile.string() + ": ";
  // The message has two lines and each carries the full prefix with the Cardfile's name, so a line
  // still tells its file when the errors of several inputs are mixed.
  EXPECT_EQ(plain.err, named + "A long record has caused an error in the import process\n" + named +
                           "convert it with --manual, which reads it byte by byte, or with "
                           "--structure, which reads it by its index (--check tells which)\n");
  EXPECT_EQ(plain.out, "");

  const CommandResult json = RunInProcess({"--json", cardfile.string()});
  EXPECT_EQ(json.exit_code, 1);
  const auto line = JsonLines(json.out).at(0);
  EXPECT_EQ(line["outcome"], "failure");
  EXPECT_EQ(line["written"], false);
  // The JSON message holds the same two sentences joined by a newline and without the prefix, as
  // the input has a field of its own. A change to the advice has to be made in both expectations.
  EXPECT_EQ(line["message"],
            "A long record has caused an error in the import process\nconvert it with --manual, "
            "which reads it byte by byte, or with --structure, which reads it by its index "
            "(--check tells which)");
  EXPECT_EQ(line["message_title"], "Pandrel Import");
  // card_count stays at 3, the cards of the Cardfile, while cards_saved gives the 2 that had
  // received a text before the mismatch was found. The second figure can be above zero although
  // nothing was written.
  EXPECT_EQ(line["card_count"], 3);
  EXPECT_EQ(line["cards_saved"], 2);

  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"cards.crd"});
}

// ---------------------------------------------------------------------------------------------

// Each bad input of the shared table beside a good Cardfile, in one run.
class BadInputBesideAGoodOne : public ::testing::TestWithParam<BadInput> {};

// Each row runs with the bad input first and a good one after it, so a command that stopped at the
// first failure would miss good.pandrel.
TEST_P(BadInputBesideAGoodOne, IsNamedWithItsReasonAndTheOtherInputsStillConvert) {
  const BadInput& input = GetParam();
  TempFolder folder;
  const fs::path bad = folder.path() / "input.crd";
  input.put(bad);
  const fs::path good = folder.Write("good.crd", CardfileBuilder().Card("Fine", "text").Build());
  // Listed after put has run, so whatever the row made at that path counts as given, and the later
  // comparison shows just what the command added.
  const std::set<std::string> before = Names(folder.path());
  // The windows' import of the same bytes decides whether the command may convert them.
  std::optional<WindowsImport> windows;
  // The reference import is run for these rows alone; for the other outcomes the optional stays
  // empty, which makes converts false without trying to import them.
  if (input.outcome == BadInputOutcome::Imports) {
    windows = ImportTheWindowsWay(bad, ImportMode::Automatic);
  }
  const bool converts = windows && windows->succeeded;
  // A row may state whether its automatic import succeeds. Where it does, the statement is checked
  // against the reference first, so that a wrong table row is not mistaken for a fault of the
  // command.
  if (input.outcome == BadInputOutcome::Imports && input.automatic_succeeds) {
    ASSERT_EQ(converts, *input.automatic_succeeds);
  }

  const CommandResult result = RunInProcess({bad.string(), good.string()});

  std::set<std::string> expected = before;
  expected.insert("good.pandrel");
  if (converts) {
    EXPECT_EQ(result.exit_code, 0) << result.err;
    expected.insert("input.pandrel");
    EXPECT_EQ(ReadFile(folder.path() / "input.pandrel"), windows->bytes);
  } else {
    EXPECT_EQ(result.exit_code, 1);
    const std::string prefix = "crd2pandrel: " + bad.string() + ": ";
    EXPECT_EQ(result.err.rfind(prefix, 0), 0u) << result.err;
    // Picks the expected reason by outcome: an unreadable input brings its own text from the
    // table, a file that is no Cardfile gets the shared message, and a row that imports but did
    // not convert can only have failed on a mismatch.
    const std::string reason = input.outcome == BadInputOutcome::Unreadable ? input.reason
                               : input.outcome == BadInputOutcome::NotACardfile
                                   ? std::string(messages::kNotACardfile)
                                   : "A long record has caused an error in "
                                     "the import process";
    EXPECT_NE(result.err.find(reason), std::string::npos) << result.err;
  }
  EXPECT_EQ(Names(folder.path()), expected) << "no output and no temporary file for a bad one";
  // Checked for every row, whether the input beside it converted or not.
  EXPECT_EQ(ReadFile(folder.path() / "good.pandrel"),
            ImportTheWindowsWay(good, ImportMode::Automatic).bytes);
}

INSTANTIATE_TEST_SUITE_P(Table, BadInputBesideAGoodOne, ::testing::ValuesIn(BadInputs()),
                         RowName());

TEST(WriteFailure, NamesTheOutputAndWhy) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  // The folder "missing" is never created, so this also fixes that the command does not create the
  // parent folders of its output.
  const fs::path output = folder.path() / "missing" / "cards.pandrel";

  const CommandResult result = RunInProcess({"-o", output.string(), cardfile.string()});

  EXPECT_EQ(result.exit_code, 1);
  // The error names the Cardfile first and then the output with the system's reason, as the path
  // that could not be written is not the one the line starts with.
  EXPECT_EQ(result.err, "crd2pandrel: " + cardfile.string() + ": cannot write " + output.string() +
                            ": No such file or directory\n");
}

TEST(AnyInput, EndsInAWholeOutputOrNone) {
  // Whatever follows the signature, the command neither crashes nor leaves a partial file.
  for (unsigned seed = 1; seed <= 40; ++seed) {
    for (const bool manual : {false, true}) {
      // A fresh folder for each round, since an output left by the automatic run would make the
      // manual run refuse to replace it.
      TempFolder folder;
      // The size grows with the seed, from 104 bytes for seed 1 (3 + 64 + 37) to 1,547 for seed
      // 40, so the files are cut off at many different places.
      std::string bytes = "MGC" + SeededBytes(64 + seed * 37, seed);
      // Offsets 3 and 4 hold the card count with the low byte first. With the high byte at 0, 1 or
      // 2, the largest count is 2 * 256 + 255 = 767, which keeps the 80 rounds quick.
      bytes[4] = static_cast<char>(seed % 3);  // keeps the card count below 768
      const fs::path cardfile = folder.Write("noise.crd", bytes);
      std::vector<std::string> args{cardfile.string()};
      // Even seeds answer yes and odd ones no; the reference import below has to use the same
      // rule, or its bytes would not be comparable.
      if (manual) args.insert(args.begin(), {"-m", "-a", seed % 2 == 0 ? "yes" : "no"});

      const CommandResult result = RunInProcess(args);

      SCOPED_TRACE("seed " + std::to_string(seed) + (manual ? " manual" : " automatic"));
      // Status 2 is kept for wrong usage, so random content may lead to 0 or 1 but never to 2.
      ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.err;
      const fs::path output = folder.path() / "noise.pandrel";
      // A success must match the reference byte for byte, and a failure must leave no output at
      // all; there is no third result.
      if (result.exit_code == 0) {
        const auto mode = manual ? ImportMode::Manual : ImportMode::Automatic;
        EXPECT_EQ(
            ReadFile(output),
            ImportTheWindowsWay(cardfile, mode, seed % 2 == 0 ? Answer::Yes : Answer::No).bytes);
      } else {
        // The manual mode reads byte by byte and accepts whatever follows the signature, so of the
        // two modes just the automatic one may fail on these inputs.
        EXPECT_FALSE(manual) << result.err;
        EXPECT_FALSE(fs::exists(output));
      }
      EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
    }
  }
}

// ---------------------------------------------------------------------------------------------

struct UsageCase {
  const char* name;
  // "{in}" is replaced only where it is the whole argument, whereas "{dir}" may stand inside a
  // longer one, as in "{dir}/missing".
  std::vector<std::string> args;  // "{in}" a Cardfile, "{dir}" the test's folder
  // The refusal's first line after the program's name, where the command words it; empty where
  // the option parser does.
  std::string said;
};

// Covers refusals decided from the arguments alone, before any conversion; they have exit status
// 2, apart from the 1 of a failed conversion.
class WrongUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(WrongUsage, ExitsWithTwoAndWritesNothing) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  // Used for the arguments and for the expected message alike, because some refusals repeat the
  // folder's path, which is known only once the test runs.
  const auto placed = [&](std::string arg) {
    if (arg == "{in}") arg = cardfile.string();
    if (const auto at = arg.find("{dir}"); at != std::string::npos) {
      arg.replace(at, 5, folder.path().string());
    }
    return arg;
  };
  std::vector<std::string> args;
  for (const std::string& arg : GetParam().args) args.push_back(placed(arg));

  const CommandResult result = RunInProcess(args);

  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.err.rfind("crd2pandrel: ", 0), 0u) << result.err;
  // Every refusal points to --help, whether the option parser or the command itself worded it.
  EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
  if (!GetParam().said.empty()) {
    // Compares the first line alone, without its newline; the hint about --help may follow on a
    // later line.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n')),
              "crd2pandrel: " + placed(GetParam().said));
  }
  EXPECT_EQ(result.out, "");
  // The listing shows that a refusal comes before any output is opened, even in the rows whose
  // input is a valid Cardfile.
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"cards.crd"});
}

// An empty third value leaves the wording unchecked, so a row with one proves just the status, the
// prefix and the hint. The last two rows expect the same refusal: "-" without --output sends the
// records to standard output by default, and there they would mix with the JSON just as with an
// explicit "-o -".
INSTANTIATE_TEST_SUITE_P(
    Arguments, WrongUsage,
    ::testing::Values(
        UsageCase{"nothing", {}, "no CARDFILE given"},
        UsageCase{"unknown_option", {"--bogus", "{in}"}, ""},
        UsageCase{"answer_without_manual", {"-a", "yes", "{in}"}, ""},
        UsageCase{"unknown_answer", {"-m", "-a", "maybe", "{in}"}, ""},
        UsageCase{"output_without_path", {"{in}", "-o"}, ""},
        UsageCase{"output_empty", {"{in}", "-o", ""}, "--output needs a path"},
        UsageCase{"dump_with_a_cardfile", {"--dump", "{in}", "{in}"}, ""},
        UsageCase{"dump_with_force", {"--dump", "{in}", "-f"}, ""},
        UsageCase{"unknown_codepage",
                  {"--codepage", "utf-8", "{in}"},
                  "--codepage: unknown code page \"utf-8\"; the names accepted are 874, 932, 936, "
                  "949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258, also written "
                  "cp1251 or windows-1251"},
        UsageCase{"codepage_without_name", {"{in}", "--codepage"}, ""},
        UsageCase{"codepage_empty", {"{in}", "--codepage", ""}, ""},
        UsageCase{"several_into_a_missing_folder",
                  {"{in}", "{in}", "-o", "{dir}/missing"},
                  "--output must name an existing folder for several CARDFILEs: {dir}/missing"},
        UsageCase{"standard_input_twice",
                  {"-", "-", "-o", "{dir}/x.pandrel"},
                  "- (standard input) must be the only CARDFILE"},
        UsageCase{"standard_input_among_others",
                  {"{in}", "-", "-o", "{dir}"},
                  "- (standard input) must be the only CARDFILE"},
        UsageCase{"standard_input_into_a_folder",
                  {"-", "-o", "{dir}"},
                  "- (standard input) has no name to write under in {dir}; give the file with "
                  "--output"},
        UsageCase{"standard_output_for_several",
                  {"{in}", "{in}", "-o", "-"},
                  "--output - takes a single CARDFILE"},
        UsageCase{"json_and_records_on_standard_output",
                  {"--json", "{in}", "-o", "-"},
                  "--json cannot report on standard output while the records go there"},
        UsageCase{"json_and_standard_input_alone",
                  {"--json", "-"},
                  "--json cannot report on standard output while the records go there"}),
    RowName());

TEST(Usage, HelpInTheUsualLayoutWithin80Columns) {
  const CommandResult help = RunInProcess({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("Usage: crd2pandrel [OPTIONS] CARDFILE...\n", 0), 0u) << help.out;
  std::istringstream lines(help.out);
  // The width is checked line by line, so a failure prints the line that is too long. The size is
  // counted in bytes, which equals columns as long as the help text is plain ASCII.
  for (std::string line; std::getline(lines, line);) {
    EXPECT_LE(line.size(), 80u) << line;
  }
  // The newline at the start of most entries ties them to the beginning of a line with its
  // indentation, so an option that is merely mentioned inside another one's description does not
  // count.
  for (const char* expected :
       {"\n  -o, --output PATH ", "\n  -m, --manual ", "\n  -a, --answer ANSWER",
        "\n  -f, --force ", "\n  --json ", "\n  --dump FILE ", "\n  -h, --help ", "\n  --version ",
        "trimmed", "\nExit status:\n  0  ", "\n  1  ", "\n  2  wrong usage\n"}) {
    EXPECT_NE(help.out.find(expected), std::string::npos) << expected;
  }
  EXPECT_EQ(help.out.find("Excludes"), std::string::npos) << "constraints are said once, by --dump";
  EXPECT_EQ(help.err, "");
}

TEST(Usage, VersionWithTheLicence) {
  const CommandResult version = RunInProcess({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  // PANDREL_VERSION has to be a string literal, as the compiler joins it with the literals before
  // and after it; a number or a variable would not compile here.
  EXPECT_EQ(version.out, "crd2pandrel " PANDREL_VERSION
                         "\nMIT License, Copyright (c) 2026 The Pandrel Import Manager "
                         "developers\n");
}

// ---------------------------------------------------------------------------------------------

class ManualJson : public ::testing::TestWithParam<std::pair<std::string, int>> {};

TEST_P(ManualJson, ListsEveryQuestionWithItsAnswer) {
  // The pair holds the word given to -a, which the report has to repeat for each question, and the
  // number of cards that the answer leaves saved.
  const auto& [answer, cards_saved] = GetParam();
  TempFolder folder;
  const std::string bytes = QuestionCardfile();
  const fs::path cardfile = folder.Write("cards.crd", bytes);

  const CommandResult result = RunInProcess({"--json", "-m", "-a", answer, cardfile.string()});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 1u);
  const nlohmann::json& line = lines[0];
  EXPECT_EQ(line["input"], cardfile.string());
  EXPECT_EQ(line["output"], (folder.path() / "cards.pandrel").string());
  EXPECT_EQ(line["mode"], "manual");
  EXPECT_EQ(line["outcome"], "success");
  EXPECT_EQ(line["written"], true);
  EXPECT_EQ(line["card_count"], 3);
  EXPECT_EQ(line["cards_saved"], cards_saved);
  EXPECT_EQ(line["titles"], nlohmann::json::array({"Alpha", "Beta", "Gamma"}));
  // Counted from 1, the file's last byte is at position size(), so size() + 1 lies just past it.
  // The text "hello" runs to the end of the file, and its closing zero, which makes the length 6,
  // counts as the byte after the end.
  const auto final_run_end = static_cast<std::int64_t>(bytes.size()) + 1;
  // Both sides are compared as parsed JSON, so the order of the keys does not matter, but every
  // string has to match exactly. That includes the two spaces before the byte number and the two
  // carriage returns in the question's text.
  EXPECT_EQ(line["questions"],
            nlohmann::json::parse(
                R"([{"position":)" + std::to_string(AbcRunEnd(bytes)) +
                R"(,"length":4,"answer":")" + answer +
                R"(","title":"Pandrel Manual Import: byte  )" + std::to_string(AbcRunEnd(bytes)) +
                R"(","text":"Is the follwing text a valid record\r\rStarting )"
                R"(here>abc\u0000<Ending here"},{"position":)" +
                std::to_string(final_run_end) + R"(,"length":6,"answer":")" + answer +
                R"(","title":"Pandrel Manual Import: byte  )" + std::to_string(final_run_end) +
                R"(","text":"Is the follwing text a valid record\r\rStarting )"
                R"(here>hello\u0000<Ending here"}])"));
}

// The rows are pairs without a name field, so the answer's word serves as the test's name; it has
// to stay unique and made of letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Answers, ManualJson,
                         ::testing::Values(std::pair<std::string, int>{"yes", 3},
                                           std::pair<std::string, int>{"no", 1},
                                           std::pair<std::string, int>{"cancel", 2}),
                         [](const auto& row) { return row.param.first; });

TEST(Json, DecodesWindows1252AndReportsEachInput) {
  TempFolder folder;
  const fs::path euro =
      folder.Write("euro.crd", CardfileBuilder().Card("Price \x80 5", "five").Build());
  const fs::path other = folder.Write("other.crd", "not a Cardfile");

  // One input converts and the other fails: the report still has a line for each, in the order
  // given, and the single failure decides the exit status.
  const CommandResult result = RunInProcess({"--json", euro.string(), other.string()});

  EXPECT_EQ(result.exit_code, 1);
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["mode"], "automatic");
  EXPECT_EQ(lines[0]["outcome"], "success");
  // The byte 0x80 is the euro sign in Windows-1252 and becomes the three UTF-8 bytes E2 82 AC,
  // since JSON text has to be valid Unicode.
  EXPECT_EQ(lines[0]["titles"], nlohmann::json::array({"Price \xE2\x82\xAC 5"}));
  // The automatic mode asks nothing, and the report then has no "questions" key at all instead of
  // an empty list. A reader of the JSON must test for the key first.
  EXPECT_FALSE(lines[0].contains("questions"));
  EXPECT_EQ(lines[1]["input"], other.string());
  EXPECT_EQ(lines[1]["outcome"], "error");
  EXPECT_EQ(lines[1]["message"], "Not a Windows 3.1 cardfile");
  EXPECT_EQ(lines[1]["written"], false);
}

// ---------------------------------------------------------------------------------------------

struct TypedCase {
  const char* name;
  // Everything that standard input delivers, newlines included; where it runs out, the command
  // sees the end of input.
  std::string typed;
  // The test's Cardfile raises a single question, so each row expects one answer, however many
  // lines were typed to reach it.
  std::vector<std::string> answers;  // as the report gives them, one per question
};

class TerminalQuestions : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TerminalQuestions, AreAskedAndAnsweredAsTyped) {
  const TypedCase& c = GetParam();
  TempFolder folder;
  // "ab" and the euro sign make a run of 4, asked about.
  const std::string bytes =
      CardfileBuilder().Card("Alpha", "a long text here").Card("Beta", "ab\x80").Build();
  const fs::path cardfile = folder.Write("cards.crd", bytes);

  // No -a is given and the input is declared to be a terminal, which makes the command put its
  // questions on standard error and read the replies from c.typed. Standard output stays free for
  // the JSON.
  const CommandResult result = RunInProcess({"--json", "-m", cardfile.string()}, c.typed, true);

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto line = JsonLines(result.out).at(0);
  std::vector<std::string> answers;
  for (const auto& question : line["questions"]) {
    answers.push_back(question["answer"]);
  }
  EXPECT_EQ(answers, c.answers);
  // The run is the three bytes "ab" and 0x80 plus a closing zero, so its end is 4 past the 0-based
  // start. The count is in the Cardfile's bytes, although the euro sign is shown as three bytes of
  // UTF-8.
  const std::string run_end = std::to_string(static_cast<std::int64_t>(bytes.find("ab\x80")) + 4);
  // Just the start of standard error is compared, because a reply that is not understood brings
  // more text after the first prompt. The two carriage returns of the question become an empty
  // prefixed line between its sentences.
  EXPECT_EQ(result.err.rfind("crd2pandrel: " + cardfile.string() +
                                 ": Pandrel Manual Import: byte  " + run_end +
                                 "\ncrd2pandrel: Is the follwing text a valid record\ncrd2pandrel:"
                                 "\ncrd2pandrel: Starting here>ab\xE2\x82\xAC<Ending here\n"
                                 "crd2pandrel: Yes, No or Cancel? [Y/n/c] ",
                             0),
            0u)
      << result.err;
}

// Replies are accepted in either case and as a letter or a whole word, and an empty line takes the
// Yes shown in capitals in the prompt. "maybe" is no answer, so the next line, "c", settles that
// same question. The end of the input counts as cancel and not as the default.
INSTANTIATE_TEST_SUITE_P(
    Typed, TerminalQuestions,
    ::testing::Values(TypedCase{"no", "n\n", {"no"}},
                      TypedCase{"yes_in_capitals", "YES\n", {"yes"}},
                      TypedCase{"enter_takes_the_default_button", "\n", {"yes"}},
                      TypedCase{"asked_again_until_understood", "maybe\nc\n", {"cancel"}},
                      TypedCase{"end_of_input", "", {"cancel"}}),
    RowName());

TEST(PipedAnswers, AreReadLikeTypedOnesAndEchoedAndTheirEndIsSaidOnce) {
  TempFolder folder;
  // Runs of 4 ("abc", "xyz") and 6 ("hello"), asked about in that order, in two Cardfiles: the
  // input's end is said once for the whole run.
  const fs::path first = folder.Write("first.crd", QuestionCardfile());
  const fs::path second =
      folder.Write("second.crd", CardfileBuilder().Card("Delta", "xyz").Build());

  // The first line ends in CR LF, as from a file written on Windows: the CR is no part of it.
  const CommandResult result = RunInProcess({"--json", "-m", first.string(), second.string()},
                                            "y\r\nwhat\nN\n", /*in_is_terminal=*/false);

  // Running out of answers is no error: the questions left over are answered cancel and both
  // Cardfiles are still converted.
  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  std::vector<std::string> answers;
  for (const auto& line : lines) {
    for (const auto& question : line["questions"]) answers.push_back(question["answer"]);
  }
  // Four questions could not be told from three here: "y" answers "abc", "what" is refused and the
  // same question about "hello" takes "N", and nothing is left for "xyz", which is cancelled.
  EXPECT_EQ(answers, (std::vector<std::string>{"yes", "no", "cancel"}));
  // Piped input does not appear on the screen by itself, so the command writes each line it read
  // after the prompt. The carriage return is already gone from it, or "y" would not be directly
  // followed by the newline.
  EXPECT_NE(result.err.find("[Y/n/c] y\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("[Y/n/c] what\ncrd2pandrel: answer y (yes), n (no) or c (cancel)\n"),
            std::string::npos)
      << result.err;
  const std::string ended = "the input has ended";
  const std::size_t at = result.err.find(ended);
  // Has to hold before the searches below: they start from this position, and with npos they would
  // find nothing and pass without having checked anything.
  ASSERT_NE(at, std::string::npos) << result.err;
  EXPECT_EQ(result.err.find(ended, at + 1), std::string::npos) << "said once";
  EXPECT_EQ(result.err.find("Pandrel Manual Import", at), std::string::npos)
      << "nothing is asked once the input has ended";
  std::istringstream err(result.err);
  // Works because of the echo: it ends the prompt's line, so whatever is printed next starts on a
  // new line with its own prefix.
  for (std::string line; std::getline(err, line);) {
    EXPECT_EQ(line.rfind("crd2pandrel:", 0), 0u) << line;
  }
  // Yes takes "abc", No drops "hello", Cancel drops "xyz" as too short.
  EXPECT_EQ(lines[0]["cards_saved"], 2);
  EXPECT_EQ(lines[1]["cards_saved"], 0);
}

// ---------------------------------------------------------------------------------------------

TEST(Dump, ListsAConvertedFile) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  // Answering no refuses the texts of Beta and Gamma, which gives the dump one complete record
  // followed by two with a title only.
  ASSERT_EQ(RunInProcess({"-m", "-a", "no", cardfile.string()}).exit_code, 0);
  const fs::path records = folder.path() / "cards.pandrel";

  // The texts are listed as stored, still shifted by 4: "a long text here" reads "e psrk xi|x
  // livi". The spaces lie outside the shifted range and stay.
  const CommandResult plain = RunInProcess({"--dump", records.string()});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  // The run's closing 0x00 is stored but not shown.
  EXPECT_EQ(plain.out,
            "Record 1\n  Title: Alpha\n  Text:  e psrk xi|x livi\n"
            "Record 2 (title only)\n  Title: Beta\n  Text:  \n"
            "Record 3 (title only)\n  Title: Gamma\n  Text:  \n");

  const CommandResult json = RunInProcess({"--dump", records.string(), "--json"});
  EXPECT_EQ(json.exit_code, 0) << json.err;
  const auto lines = JsonLines(json.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0],
            nlohmann::json::parse(R"({"record":1,"title":"Alpha",)"
                                  R"("text":"e psrk xi|x livi\u0000","kind":"complete"})"));
  EXPECT_EQ(lines[2]["record"], 3);
  EXPECT_EQ(lines[2]["text"], "");
}

TEST(Dump, DecodesAndLinesUpEveryLineOfAText) {
  TempFolder folder;
  const fs::path cardfile =
      folder.Write("cards.crd", CardfileBuilder().Card("Price \x80", "one\r\ntwo").Build());
  ASSERT_EQ(RunInProcess({cardfile.string()}).exit_code, 0);

  const CommandResult result = RunInProcess({"--dump", (folder.path() / "cards.pandrel").string()});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The label "  Text:  " is 9 characters wide and later lines are indented by 9 spaces to match.
  // The CR LF inside the text is stored unshifted, so it still separates the lines and is shown as
  // one line break.
  EXPECT_EQ(result.out, "Record 1\n  Title: Price \xE2\x82\xAC\n  Text:  sri\n         x{s\n");
}

TEST(Dump, TellsTheThreeRecordStatesApart) {
  TempFolder folder;
  std::string untitled(32, '\0');
  // The first 32 bytes, which hold the title, stay zero and the other 300 come from a complete
  // record. The result keeps the 332 bytes that a dump needs to find the next record.
  untitled += CompleteRecord("", "y").substr(32);
  const fs::path records =
      folder.Write("r.pandrel", TitleRecord("T") + CompleteRecord("C", "x") + untitled);

  const CommandResult result = RunInProcess({"--json", "--dump", records.string()});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  std::vector<std::string> kinds, titles, texts;
  for (const auto& line : JsonLines(result.out)) {
    kinds.push_back(line["kind"]);
    titles.push_back(line["title"]);
    texts.push_back(line["text"]);
  }
  // Same order as in the file. A record with a text but no title is a state of its own and not
  // counted as complete, and each record shows an empty string for the part it lacks.
  EXPECT_EQ(kinds, (std::vector<std::string>{"title only", "complete", "no title"}));
  EXPECT_EQ(titles, (std::vector<std::string>{"T", "C", ""}));
  EXPECT_EQ(texts, (std::vector<std::string>{"", "x", "y"}));
}

TEST(Dump, ReportsAPartialRecordButListsTheWholeOnes) {
  TempFolder folder;
  const fs::path records = folder.Write(
      "r.pandrel", CompleteRecord("First", "x") + CompleteRecord("Second", "y") + "abc");

  const CommandResult result = RunInProcess({"--dump", records.string()});

  EXPECT_EQ(result.exit_code, 1);
  // The file is 2 * 332 + 3 = 667 bytes long. The error gives this size, and the next check wants
  // the record size in it too, so that the reader can see why the two do not fit.
  EXPECT_EQ(result.err.rfind("crd2pandrel: " + records.string() + ": 667 bytes", 0), 0u)
      << result.err;
  EXPECT_NE(result.err.find("332"), std::string::npos);
  EXPECT_NE(result.out.find("Record 2\n  Title: Second\n  Text:  y\n"), std::string::npos)
      << result.out;
  // The three stray bytes are never shown as a record, yet they are enough for exit status 1
  // although both whole records were listed.
  EXPECT_EQ(result.out.find("Record 3"), std::string::npos);
}

TEST(Dump, NamesAFileItCannotRead) {
  TempFolder folder;
  const fs::path missing = folder.path() / "missing.pandrel";

  const CommandResult result = RunInProcess({"--dump", missing.string()});

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "crd2pandrel: " + missing.string() + ": No such file or directory\n");
}

// ---------------------------------------------------------------------------------------------

TEST(StandardStreams, ReadTheCardfileAndWriteTheRecordsForAPipeline) {
  TempFolder folder;
  const std::string bytes = QuestionCardfile();
  const fs::path cardfile = folder.Write("cards.crd", bytes);
  // Taken from the file once and used for all the runs below, as the bytes on standard input are
  // the same Cardfile.
  const std::string expected = ImportTheWindowsWay(cardfile, ImportMode::Automatic).bytes;

  // `cat cards.crd | crd2pandrel -o - -`, and without -o, where standard output is the default.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"-o", "-", "-"}, std::vector<std::string>{"-"}}) {
    const CommandResult converted = RunInProcess(args, bytes);
    ASSERT_EQ(converted.exit_code, 0) << converted.err;
    // Any summary or prompt on standard output would corrupt the records for the next program in
    // the pipe, so the whole stream has to be equal to the reference.
    EXPECT_TRUE(converted.out == expected) << "standard output holds exactly the records";
    EXPECT_EQ(converted.err, "");
  }
  // `crd2pandrel -o - cards.crd | crd2pandrel --dump -`
  const CommandResult from_file = RunInProcess({"-o", "-", cardfile.string()});
  ASSERT_EQ(from_file.exit_code, 0) << from_file.err;
  EXPECT_TRUE(from_file.out == expected);
  // Feeds the first command's output straight into the second, as a shell pipe would. The zero
  // bytes in the records have to survive both directions.
  const CommandResult dumped = RunInProcess({"--dump", "-"}, from_file.out);
  EXPECT_EQ(dumped.exit_code, 0) << dumped.err;
  EXPECT_EQ(dumped.out,
            "Record 1\n  Title: Alpha\n  Text:  e psrk xi|x livi\n"
            "Record 2\n  Title: Beta\n  Text:  efg\n"
            "Record 3\n  Title: Gamma\n  Text:  lipps\n");
  // A command that took "-" for an ordinary path would leave a file of that name or a default
  // output here.
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"cards.crd"}) << "no file named -";
}

TEST(StandardStreams, AreNamedInErrorsAndRecordsNeverGoToATerminal) {
  const CommandResult not_a_cardfile = RunInProcess({"-"}, "no signature");
  EXPECT_EQ(not_a_cardfile.exit_code, 1);
  EXPECT_EQ(not_a_cardfile.err, "crd2pandrel: standard input: Not a Windows 3.1 cardfile\n");
  EXPECT_EQ(not_a_cardfile.out, "");

  // RunCommand is called directly because RunInProcess offers no way to say that standard output
  // is a terminal. The null at the end follows the convention for argv and is not part of the
  // count of 2.
  const std::vector<const char*> argv{"crd2pandrel", "-", nullptr};
  std::istringstream in(QuestionCardfile());
  std::ostringstream out, err;
  const cli::CommandStreams terminal{in, out, err, false, /*out_is_terminal=*/true};
  EXPECT_EQ(cli::RunCommand(2, argv.data(), terminal), 1);
  // The refusal has to come before the first byte: part of a binary record could already upset the
  // terminal.
  EXPECT_EQ(out.str(), "");
  EXPECT_EQ(err.str(),
            "crd2pandrel: standard input: the records are not written to a terminal: redirect "
            "standard output or give --output\n");

  // The Cardfile and the answers share one stream here. Reading the Cardfile uses it up, so the
  // first question already meets the end of the input, and the run still succeeds.
  const CommandResult manual = RunInProcess({"-m", "-o", "-", "-"}, QuestionCardfile());
  EXPECT_EQ(manual.exit_code, 0);
  EXPECT_NE(manual.err.find("the input has ended"), std::string::npos)
      << "the Cardfile took all of standard input, so its questions are answered cancel";
}

// ---------------------------------------------------------------------------------------------

struct KindCase {
  const char* name;
  // An empty string means that the object now exists at the path. Any other string is the reason
  // it could not be made, and the test is then skipped instead of failed.
  std::function<std::string(const fs::path&)> make;  // why this machine cannot make it, if not
  // Written with its article, as it is put unchanged between "is" and ", which is never replaced"
  // in the expected message.
  std::string kind;
};

// Force replaces ordinary files and links; these rows hold the kinds that must stay even then.
class ForcedOntoSomethingElse : public ::testing::TestWithParam<KindCase> {};

TEST_P(ForcedOntoSomethingElse, IsRefusedWithWhatItIs) {
  const KindCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  const fs::path output = folder.path() / "cards.pandrel";
  if (const std::string why = c.make(output); !why.empty()) {
    GTEST_SKIP() << "cannot make " << c.kind << " here: " << why;
  }
  struct stat before {};
  // lstat looks at the entry itself and does not open it. Opening would be the wrong probe here: a
  // named pipe, for one, can block until its other end is opened.
  ASSERT_EQ(::lstat(output.c_str(), &before), 0);

  const CommandResult result = RunInProcess({"--force", cardfile.string()});

  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "crd2pandrel: " + cardfile.string() + ": " + output.string() + " is " +
                            c.kind + ", which is never replaced\n");
  struct stat after {};
  ASSERT_EQ(::lstat(output.c_str(), &after), 0);
  // st_mode holds the file type along with the permissions, and st_rdev the device numbers, so the
  // two together show that the entry was not exchanged for a regular file or another device.
  EXPECT_EQ(after.st_mode, before.st_mode);
  EXPECT_EQ(after.st_rdev, before.st_rdev);
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
  RemoveNotAFile(output);
}

// The kind is captured by value because the returned function is stored in the parameter table and
// runs long after this call has ended.
std::function<std::string(const fs::path&)> Make(NotAFile kind) {
  return [kind](const fs::path& p) { return MakeNotAFile(kind, p); };
}

INSTANTIATE_TEST_SUITE_P(Kinds, ForcedOntoSomethingElse,
                         ::testing::Values(
                             // /dev/full's numbers, as `mknod f c 1 7` makes them.
                             KindCase{"device",
                                      [](const fs::path& p) { return MakeDevice(p, "/dev/full"); },
                                      "a character device"},
                             KindCase{"named_pipe", Make(NotAFile::NamedPipe), "a named pipe"},
                             KindCase{"socket", Make(NotAFile::Socket), "a socket"},
                             KindCase{"folder", Make(NotAFile::Folder), "a folder"}),
                         RowName());

TEST(ExistingOutput, ALinkIsReplacedAsALinkWithForce) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  const fs::path pointed = folder.Write("pointed.txt", "untouched");
  fs::create_symlink(pointed, folder.path() / "cards.pandrel");

  const CommandResult result = RunInProcess({"-f", cardfile.string()});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The link's own entry is replaced by a regular file. Writing through the link would have kept
  // the link and overwritten pointed.txt, which the last check rules out.
  EXPECT_FALSE(fs::is_symlink(folder.path() / "cards.pandrel"));
  EXPECT_EQ(ReadFile(folder.path() / "cards.pandrel"),
            ImportTheWindowsWay(cardfile, ImportMode::Automatic).bytes);
  EXPECT_EQ(ReadFile(pointed), "untouched");
}

TEST(LongOutputName, AnyValidNameIsWrittenWithoutATemporaryLeftBehind) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());
  // Linux file systems usually allow 255 bytes in a name. These lengths leave 15, 7, 5 and 0 bytes
  // to spare, so a temporary name built by adding to the output's name would soon be too long,
  // although the output's own name is valid.
  for (const std::size_t length : {240u, 248u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const fs::path output = folder.path() / std::string(length, 'n');

    const CommandResult result = RunInProcess({"-o", output.string(), cardfile.string()});

    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadFile(output), ImportTheWindowsWay(cardfile, ImportMode::Automatic).bytes);
    EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
  }
}

// ---------------------------------------------------------------------------------------------

TEST(ManualJson, KeepsTheFirstThousandQuestionsAndSaysHowManyMore) {
  TempFolder folder;
  // A header of no cards, then 1,500 runs of 4: 1,500 questions.
  std::string bytes("MGC\0\0", 5);
  // The length 4 is needed here as well: appending the bare literal would stop before the zero
  // byte and join all the runs into one.
  for (int i = 0; i < 1500; ++i) bytes += std::string("abc\0", 4);
  const fs::path cardfile = folder.Write("runs.crd", bytes);

  const CommandResult result = RunInProcess({"--json", "-m", "-a", "yes", cardfile.string()});

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto line = JsonLines(result.out).at(0);
  // The counts cover all the questions, while the list itself stops at 1,000; 1,500 - 1,000 leaves
  // the 500 reported as left out.
  EXPECT_EQ(line["questions_asked"], 1500);
  EXPECT_EQ(line["questions_left_out"], 500);
  ASSERT_EQ(line["questions"].size(), 1000u);
  // The header takes 5 bytes and each run 4, so run n ends at position 5 + 4n. Index 999 is the
  // thousandth run, which ends at 4,005, and this shows that the first questions are kept and not
  // the last.
  EXPECT_EQ(line["questions"][999]["position"], 5 + 4 * 1000);
  // Questions beyond the limit are missing from the report alone: they were still answered yes and
  // their texts saved. The number is also not bounded by the header's card count, which is 0 here.
  EXPECT_EQ(line["cards_saved"], 1500);
}

// ---------------------------------------------------------------------------------------------

TEST(TerminalName, EscapesControlCharactersAndStrayBytesAsLsDoes) {
  struct Row {
    std::string name;
    std::string shown;
  };
  // Bytes without a short escape are shown as three octal digits, so 0xE9 becomes \351 and 0x9B
  // becomes \233. A backslash is doubled, which keeps a name that contains "\033" as text apart
  // from one with a real escape character. "stray" and "byte" are separate literals because the b
  // would otherwise be read as one more digit of the hex escape.
  const std::vector<Row> rows = {
      {"plain.crd", "plain.crd"},
      {"\x1b]0;HI\a.crd", "\\033]0;HI\\a.crd"},
      {"two\nlines\r\t", "two\\nlines\\r\\t"},
      {"back\\slash", "back\\\\slash"},
      {"caf\xC3\xA9 \xE2\x82\xAC", "caf\xC3\xA9 \xE2\x82\xAC"},  // UTF-8 stays
      {"stray\xE9"
       "byte",
       "stray\\351byte"},
      {"c1\xC2\x9B[2J", "c1\\302\\233[2J"},  // CSI, a C1 control
      {"del\x7F", "del\\177"},
      {"cut\xE2\x82", "cut\\342\\202"},
      {"smile\xF0\x9F\x98\x80", "smile\xF0\x9F\x98\x80"},  // four bytes, U+1F600
      // No UTF-8: overlong forms, a surrogate, a value past U+10FFFF.
      {"long\xE0\x80\xAF", "long\\340\\200\\257"},
      {"long\xF0\x80\x80\xAF", "long\\360\\200\\200\\257"},
      {"half\xED\xA0\x80", "half\\355\\240\\200"},
      {"past\xF4\x90\x80\x80", "past\\364\\220\\200\\200"},
  };
  for (const Row& row : rows) EXPECT_EQ(cli::TerminalName(row.name), row.shown) << row.name;
}

TEST(TerminalText, EscapesControlCharactersOfACardfileButKeepsItsLines) {
  const CodePage western = *CodePage::Named("1252");
  // Unlike a name, a text may span lines: CR LF and a lone CR both become one newline and the tab
  // stays. The escape character that would start a colour change is shown as \033.
  EXPECT_EQ(cli::TerminalText("a\x1b[31mred\r\nnext\rline\tend\x07\0", western),
            "a\\033[31mred\nnext\nline\tend\\a");
  // Decoding uses the given code page: 0x80 has a character there and becomes UTF-8, while 0x81
  // has none and is shown in octal, as a stray byte in a name would be.
  EXPECT_EQ(cli::TerminalText("\x81\x80", western), "\\201\xE2\x82\xAC")
      << "undefined in Windows-1252";
}

TEST(HostileNames, ReachTheTerminalEscapedAndTheJsonExact) {
  TempFolder folder;
  // Escape, "]0;", a text and the bell form the sequence by which many terminals set their
  // window's title, so printing the raw name would change the title instead of showing the name.
  const std::string hostile = "\x1b]0;HI\a";
  const fs::path cardfile = folder.Write(hostile + ".crd", QuestionCardfile());
  const fs::path bad = folder.Write(hostile + "bad.crd", "no signature");
  // The folder's path goes through the same function because the command escapes the whole path
  // and not just the last part; a plain path comes out unchanged.
  const std::string shown_folder = cli::TerminalName(folder.path().string());

  const CommandResult text = RunInProcess({cardfile.string(), bad.string()});
  EXPECT_EQ(text.out, shown_folder + "/\\033]0;HI\\a.crd -> " + shown_folder +
                          "/\\033]0;HI\\a.pandrel: 3 Cards\n");
  EXPECT_EQ(text.err,
            "crd2pandrel: " + shown_folder + "/\\033]0;HI\\abad.crd: Not a Windows 3.1 cardfile\n");

  // Needs -f because the text run above has already written this output.
  const CommandResult json = RunInProcess({"--json", "-f", cardfile.string()});
  // JSON has its own escapes for control characters, so the report can carry the exact name and
  // parsing gives back the same bytes. A script can then open the file by that name, which the
  // escaped form would not allow.
  EXPECT_EQ(JsonLines(json.out).at(0)["input"], cardfile.string());
  EXPECT_EQ(JsonLines(json.out).at(0)["output"], (folder.path() / (hostile + ".pandrel")).string());
}

}  // namespace
}  // namespace pandrel::testing
