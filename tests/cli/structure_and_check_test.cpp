// crd2pandrel --structure, the object format, the report of what was cut or skipped, and
// --check.

#include <gtest/gtest.h>

#include <functional>
#include <istream>
#include <new>
#include <sstream>
#include <stdexcept>
#include <streambuf>
#include <string>
#include <system_error>
#include <vector>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "crd2pandrel/check.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/code_page.h"
#include "pandrel/record_fields.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;
using cli::ImportMode;
using namespace std::string_literals;

// Five cards, one with each kind of object and two without, and a last text of 360 characters,
// which is over the limit of 300. The long text comes last so that tests can cut the file short
// inside it.
std::string ObjectCardfile() {
  return CardfileBuilder()
      .ObjectFormat(3)
      .Card(ObjectCard("Garden", "The garden plan", ObjectOf(ObjectKind::Embedded)))
      .Card(ObjectCard("House", "Linked photo", ObjectOf(ObjectKind::Linked)))
      .Card(PlainCard("Policy", "no object"))
      .Card(ObjectCard("Signature", "A static picture", ObjectOf(ObjectKind::Static)))
      .Card(PlainCard("Guests", std::string(360, 'g')))
      .Build();
}

// Three cards that each put the automatic import off in a different way: a picture, a text whose
// length does not fit in one byte, and a blank text.
std::string PictureCardfile() {
  return CardfileBuilder()
      .Card(WithPicture(PlainCard("Logo", "Company logo"), std::string(16, '\x55')))
      .Card(PlainCard("Long", std::string(310, 'x')))
      .Card(PlainCard("Blank", ""))
      .Build();
}

// No mode is given, yet the import by structure is chosen because of the object format, and the
// JSON report says so. Objects are listed by card and cut texts by record.
TEST(StructureCommand, ObjectCardfileConvertsByDefaultAndReportsWhatItSkippedAndCut) {
  TempFolder folder;
  const fs::path input = folder.Write("objects.crd", ObjectCardfile());
  const CommandResult result =
      RunInProcess({input.string(), "-o", (folder.path() / "out").string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, input.string() + " -> " + (folder.path() / "out").string() +
                            ": 5 Cards\n"
                            "  card 1 \"Garden\": embedded object (PBrush) of 90 bytes skipped\n"
                            "  card 2 \"House\": linked object (PBrush) of 88 bytes skipped\n"
                            "  card 4 \"Signature\": static object (DIB) of 46 bytes skipped\n"
                            "  record 5 \"Guests\": text of 360 characters cut to 300\n"
                            "  1 text cut to 300 characters and 3 objects skipped: crd2pandrel "
                            "--extract DIR " +
                            input.string() + " keeps them whole\n");
  // The same Cardfile, read by structure as the windows do it, must give the same bytes: 5 records
  // of 332 bytes, 1660 in all.
  const WindowsImport windows = ImportTheWindowsWay(input, ImportMode::Structure);
  ASSERT_TRUE(windows.succeeded);
  EXPECT_EQ(ReadFile(folder.path() / "out"), windows.bytes);
  EXPECT_EQ(windows.bytes.size(), 5u * 332);

  // -f is needed because the first run has already written this output.
  const CommandResult json =
      RunInProcess({"--json", "-f", input.string(), "-o", (folder.path() / "out").string()});
  const auto lines = JsonLines(json.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["mode"], "structure");
  EXPECT_EQ(lines[0]["cut"],
            nlohmann::json::parse(R"([{"record":5,"title":"Guests","length":360}])"));
  // Asserted before the second entry is read. The entries follow the order of the cards, so index
  // 1 is "House".
  ASSERT_EQ(lines[0]["skipped"].size(), 3u);
  EXPECT_EQ(lines[0]["skipped"][1],
            nlohmann::json::parse(
                R"({"card":2,"title":"House","kind":"linked object","class":"PBrush","size":88})"));
}

// With the records on standard output, what was skipped or cut is said on standard error, where it
// cannot mix with them.
TEST(StructureCommand, OnStandardOutputTheNotesGoToStandardError) {
  const CommandResult result = RunInProcess({"-o", "-", "-"}, ObjectCardfile());
  ASSERT_EQ(result.exit_code, 0) << result.err;
  // The reference import takes a path, so the Cardfile is written to a folder that only this
  // lambda needs.
  const WindowsImport windows = [] {
    TempFolder folder;
    return ImportTheWindowsWay(folder.Write("objects.crd", ObjectCardfile()),
                               ImportMode::Structure);
  }();
  EXPECT_EQ(result.out, windows.bytes);
  // On standard error each note carries the full prefix with the input's name, since there is no
  // heading line above it as in the report on standard output.
  EXPECT_EQ(result.err,
            "crd2pandrel: standard input: card 1 \"Garden\": embedded object (PBrush) of 90 bytes "
            "skipped\n"
            "crd2pandrel: standard input: card 2 \"House\": linked object (PBrush) of 88 bytes "
            "skipped\n"
            "crd2pandrel: standard input: card 4 \"Signature\": static object (DIB) of 46 bytes "
            "skipped\n"
            "crd2pandrel: standard input: record 5 \"Guests\": text of 360 characters cut to 300\n"
            "crd2pandrel: standard input: 1 text cut to 300 characters and 3 objects skipped: "
            "crd2pandrel --extract DIR standard input keeps them whole\n");
}

TEST(StructureCommand, ReadsMgcPicturesAndLongTextsThatTheAutomaticImportCannot) {
  TempFolder folder;
  const fs::path input = folder.Write("pictures.crd", PictureCardfile());
  const fs::path output = folder.path() / "pictures.pandrel";
  // The automatic import has to fail without leaving an output, or the next run, which does not
  // pass --force, would be refused for that reason.
  EXPECT_EQ(RunInProcess({input.string()}).exit_code, 1);
  EXPECT_FALSE(fs::exists(output));

  const CommandResult result = RunInProcess({"--structure", input.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.out.find("  card 1 \"Logo\": picture of 24 bytes skipped\n"), std::string::npos)
      << result.out;
  // The texts are compared in their stored form, where x becomes |, and 310 characters are cut to
  // 300. The blank card keeps a record of its own, so the records still match the cards by number.
  EXPECT_EQ(ReadFile(output), CompleteRecord("Logo", EncodeText("Company logo")) +
                                  CompleteRecord("Long", std::string(300, '|')) +
                                  CompleteRecord("Blank", ""));
}

// The manual import works on runs of bytes and not on cards, so its lengths differ from those that
// --structure reports.
TEST(StructureCommand, ManualImportReportsItsCutRunsToo) {
  TempFolder folder;
  const fs::path input = folder.Write("long.crd", PictureCardfile());
  const CommandResult result = RunInProcess(
      {"--json", "-m", "-a", "cancel", input.string(), "-o", (folder.path() / "out").string()});
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0]["mode"], "manual");
  ASSERT_EQ(lines[0]["cut"].size(), 1u) << result.out;
  // The run holds the text's two length bytes before it and its closing zero byte after it.
  EXPECT_EQ(lines[0]["cut"][0]["length"], 313);
  // A run has no known card or picture behind it, so this mode lists nothing as skipped.
  EXPECT_EQ(lines[0]["skipped"].size(), 0u);
}

TEST(StructureCommand, UnreadableCardIsNamedAndNothingIsWritten) {
  TempFolder folder;
  std::string bytes = ObjectCardfile();
  // The last 100 bytes belong to the text of the fifth card, so the cards before it stay readable
  // and the message has to name the fifth.
  bytes.resize(bytes.size() - 100);
  const fs::path input = folder.Write("cut.crd", bytes);
  const CommandResult result = RunInProcess({input.string()});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_EQ(result.err, "crd2pandrel: " + input.string() +
                            ": Card 5 \"Guests\" cannot be read: its text runs past the end of "
                            "the file\n");
  // One entry in the folder means that there is neither an output nor a temporary file, not even
  // for the four cards that could be read.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "nothing but the Cardfile is there";
}

// A title is one field of a report line: its line breaks and controls are escaped, so that it
// can neither start a line of its own nor end the notes early.
TEST(StructureCommand, TitlesWithLineBreaksStayOnTheirLine) {
  // The second title is made to look like the verdict line of --check. It sits on a text of 310
  // characters, so that it appears in a note about a cut, and the first sits on a card with an
  // object, so that it appears in a note about a skip.
  TempFolder folder;
  const fs::path input = folder.Write(
      "titles.crd", CardfileBuilder()
                        .ObjectFormat(1)
                        .Card(ObjectCard("Gar\r\nden", "plan", ObjectOf(ObjectKind::Embedded)))
                        .Card(PlainCard("Gu\n\n  Use: Import", std::string(310, 'g')))
                        .Build());
  // With the records on standard output, the notes come on standard error, where each must be one
  // full line.
  const CommandResult converted = RunInProcess({"-o", "-", input.string()});
  EXPECT_EQ(converted.exit_code, 0) << converted.err;
  EXPECT_EQ(converted.err,
            "crd2pandrel: " + input.string() +
                ": card 1 \"Gar\\r\\nden\": embedded object (PBrush) of 90 bytes skipped\n"
                "crd2pandrel: " +
                input.string() +
                ": record 2 \"Gu\\n\\n  Use: Import\": text of 310 characters cut to 300\n"
                "crd2pandrel: " +
                input.string() +
                ": 1 text cut to 300 characters and 1 object skipped: crd2pandrel --extract DIR " +
                input.string() + " keeps them whole\n");

  const CommandResult checked = RunInProcess({"--check", input.string()});
  std::istringstream lines(checked.out);
  int verdicts = 0;
  for (std::string line; std::getline(lines, line);) {
    // A line may be the file's heading or an indented line below it; anything else would be the
    // rest of a title that broke its line.
    EXPECT_TRUE(line == input.string() + ": RRG Cardfile, 2 cards" || line.rfind("  ", 0) == 0)
        << "a line of its own: " << line;
    // Counts the lines that begin like a verdict. The title brings the same words, so a second one
    // here would mean that its line breaks were printed raw.
    if (line.rfind("  Use: ", 0) == 0) ++verdicts;
  }
  EXPECT_EQ(verdicts, 1) << checked.out;
  EXPECT_NE(checked.out.find("card 2 \"Gu\\n\\n  Use: Import\""), std::string::npos) << checked.out;
}

// A file whose header is cut short is no card's fault, and --check says so; a refused
// conversion names the mode it was asked for.
TEST(StructureCommand, AHeaderCutShortIsTheFilesOwnProblem) {
  TempFolder folder;
  // The s suffix keeps the four zero bytes, so the file has 7 bytes: a signature and then too
  // little for a header.
  const fs::path input = folder.Write("short.crd", "RRG\0\0\0\0"s);
  const CommandResult checked = RunInProcess({"--check", input.string()});
  EXPECT_EQ(checked.exit_code, 1);
  EXPECT_NE(checked.out.find("  Import: fails: the Cardfile cannot be read: "), std::string::npos)
      << checked.out;

  const fs::path foreign = folder.Write("foreign.crd", "no Cardfile at all");
  // The file is refused before any import starts, but the JSON line still has to be complete for a
  // reader that relies on its fields.
  const CommandResult refused = RunInProcess({"--json", "--manual", foreign.string()});
  const auto json = JsonLines(refused.out);
  ASSERT_EQ(json.size(), 1u) << refused.out;
  EXPECT_EQ(json[0]["written"], false) << json[0];
  EXPECT_EQ(json[0]["mode"], "manual");
}

TEST(StructureCommand, UnicodeCardfileIsNamedAndRefused) {
  TempFolder folder;
  const fs::path input = folder.Write("unicode.crd", "DKO\1\0"s + std::string(52, '\0'));
  // The first list spells out its type, from which the type of the others is deduced. None of the
  // three modes may try to read the format, and each must name it in its refusal.
  for (const std::vector<std::string>& args : {std::vector<std::string>{input.string()},
                                               {"--structure", input.string()},
                                               {"--manual", input.string()}}) {
    const CommandResult result = RunInProcess(args);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.err.find("is a DKO Cardfile"), std::string::npos) << result.err;
  }
  // The two modes exclude each other, which is an error of the command line (2) and is found
  // whatever the file holds.
  EXPECT_EQ(RunInProcess({"--structure", "--manual", input.string()}).exit_code, 2);
}

// --check: one row per situation, with the verdict and the card that causes it.
struct CheckCase {
  const char* name;
  std::string cardfile;
  // Also decides the expected exit code: 0 if the automatic import would read the Cardfile, 1 if
  // not.
  bool imports_automatically;
  // The way of importing that the report recommends.
  std::string road;
  nlohmann::json lost_at;  // the automatic import's first wrong card, or null
};

class CheckCommand : public ::testing::TestWithParam<CheckCase> {};

// Takes the verdict from the JSON report, where each part is a field of its own and can be
// compared without parsing sentences.
TEST_P(CheckCommand, NamesTheVerdictTheCardAndTheRoad) {
  TempFolder folder;
  const fs::path input = folder.Write("cards.crd", GetParam().cardfile);
  const CommandResult result = RunInProcess({"--check", "--json", input.string()});
  EXPECT_EQ(result.exit_code, GetParam().imports_automatically ? 0 : 1) << result.err;
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 1u) << result.out;
  EXPECT_EQ(lines[0]["imports_automatically"], GetParam().imports_automatically);
  EXPECT_EQ(lines[0]["road"], GetParam().road);
  if (GetParam().lost_at.is_null()) {
    EXPECT_TRUE(lines[0]["automatic_lost_at"].is_null()) << lines[0];
  } else {
    // Only the number and the reason are compared; the report may say more about the card.
    EXPECT_EQ(lines[0]["automatic_lost_at"]["card"], GetParam().lost_at["card"]) << lines[0];
    EXPECT_EQ(lines[0]["automatic_lost_at"]["reason"], GetParam().lost_at["reason"]);
  }
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1)
      << "--check writes nothing";
}

// A list of pairs that each begin with a string becomes a JSON object with those keys, not an
// array.
nlohmann::json LostAt(int card, const char* reason) {
  return {{"card", card}, {"reason", reason}};
}

// Most rows spoil one thing in a small Cardfile. In "LongText" the length 300 is 0x012C, and its
// low byte alone would say 44; 300 is still within the limit for a record, so --structure keeps
// the text whole. With a count too small, --structure still reads the file. With a count of 3 for
// one card, the second index entry lies past the end of the file, so only the manual import is
// left.
INSTANTIATE_TEST_SUITE_P(
    Cardfiles, CheckCommand,
    ::testing::Values(
        CheckCase{"Readable", CardfileBuilder().Card("A", "one").Card("B", "two").Build(), true,
                  "Import", nullptr},
        CheckCase{"LongText",
                  CardfileBuilder().Card("A", "one").Card("B", std::string(300, 'x')).Build(),
                  false, "--structure",
                  LostAt(2,
                         "its text of 300 characters is longer than the 255 that the low byte "
                         "of its length can give")},
        CheckCase{"Picture", PictureCardfile(), false, "--structure",
                  LostAt(1, "it has a picture, whose bytes the length scan reads as texts")},
        CheckCase{"Blank", CardfileBuilder().Card("A", "one").Card("B", "").Card("C", "x").Build(),
                  false, "--structure",
                  LostAt(2, "its text is blank, so the next text found is taken for it")},
        CheckCase{"ZeroByteInText", CardfileBuilder().Card("A", "one").Card("B", "t\0wo"s).Build(),
                  false, "--structure",
                  LostAt(2, "its text holds a zero byte, at which the length scan drops it")},
        CheckCase{"CountTooSmall",
                  CardfileBuilder().Card("A", "one").Card("B", "two").AnnouncedCount(1).Build(),
                  false, "--structure",
                  LostAt(1, "more texts follow the last card than its count of 1 cards says")},
        CheckCase{"CountTooLarge", CardfileBuilder().Card("A", "one").AnnouncedCount(3).Build(),
                  false, "Manual Import",
                  LostAt(2,
                         "its index entry runs past the end of the file: the card count 3 is "
                         "more than the file holds")},
        CheckCase{"Objects", ObjectCardfile(), true, "Import", nullptr},
        CheckCase{"BrokenObjects",
                  [] {
                    // Cut inside the last text, as in the test of the unreadable card. The import
                    // fails, but `lost_at` stays null: that field tells where the length scan goes
                    // wrong, and the object format is read by its structure.
                    std::string bytes = ObjectCardfile();
                    bytes.resize(bytes.size() - 100);
                    return bytes;
                  }(),
                  false, "Manual Import", nullptr}),
    RowName());

// Standard input has no path, so the text calls it "standard input" while the JSON report repeats
// the argument "-", by which a program can match the line to its request.
TEST(CheckCommandText, ReadsStandardInputAsTheOnlyCardfile) {
  const std::string cardfile = PictureCardfile();
  const CommandResult text = RunInProcess({"--check", "-"}, cardfile);
  EXPECT_EQ(text.exit_code, 1) << text.err;
  // rfind with position 0 looks only at the beginning, so the heading must be the very first thing
  // printed.
  EXPECT_EQ(text.out.rfind("standard input: MGC Cardfile, 3 cards\n", 0), 0u) << text.out;

  const CommandResult json = RunInProcess({"--check", "--json", "-"}, cardfile);
  const auto lines = JsonLines(json.out);
  ASSERT_EQ(lines.size(), 1u) << json.out << json.err;
  EXPECT_EQ(lines[0]["input"], "-");
  EXPECT_EQ(lines[0]["road"], "--structure");

  TempFolder folder;
  const fs::path other = folder.Write("other.crd", cardfile);
  // Standard input next to another Cardfile is refused as a usage error, although both could be
  // read.
  EXPECT_EQ(RunInProcess({"--check", "-", other.string()}, cardfile).exit_code, 2);
}

// Runs a good, a troubled and a foreign file together. The foreign one appears on standard error
// alone, and either of the last two is enough for exit code 1.
TEST(CheckCommandText, ExplainsEachFileForPeopleAndFailsWhenAnyWouldNotImport) {
  TempFolder folder;
  const fs::path good = folder.Write("good.crd", CardfileBuilder().Card("A", "one").Build());
  const fs::path bad = folder.Write("bad.crd", PictureCardfile());
  const fs::path other = folder.Write("other.crd", "not a Cardfile");
  const CommandResult result =
      RunInProcess({"--check", good.string(), bad.string(), other.string()});
  EXPECT_EQ(result.exit_code, 1);
  // Compared whole, so that the order of the lines and their wording are fixed too. The second
  // file shows that --structure can read every card while the notes below still tell what would be
  // lost: the picture, and the end of the long text.
  EXPECT_EQ(result.out,
            good.string() +
                ": MGC Cardfile, 1 card\n"
                "  Import: reads every card\n"
                "  --structure: reads every card\n"
                "  Manual Import: 1 question\n"
                "  Use: Import\n"
                "  --extract writes:\n"
                "    card 1 \"A\": 001 A.txt\n" +
                bad.string() +
                ": MGC Cardfile, 3 cards\n"
                "  Import: loses its way at card 1 \"Logo\": it has a picture, whose bytes the "
                "length scan reads as texts\n"
                "  --structure: reads every card\n"
                "  card 1 \"Logo\": picture of 24 bytes\n"
                "  card 2 \"Long\": text of 310 characters, cut to 300\n"
                "  card 3 \"Blank\": blank, which the manual import skips, so later texts move up "
                "a record\n"
                "  Manual Import: 0 questions\n"
                "  Use: --structure\n"
                "  --extract writes:\n"
                "    card 1 \"Logo\": 001 Logo.txt, 001 Logo.png\n"
                "    card 2 \"Long\": 002 Long.txt\n"
                "    card 3 \"Blank\": 003 Blank.txt\n");
  EXPECT_EQ(result.err, "crd2pandrel: " + other.string() + ": Not a Windows 3.1 cardfile\n");
  // The good file alone gives 0, so the 1 above came from the others. No Cardfile at all, or an
  // output for a command that writes none, is a usage error.
  EXPECT_EQ(RunInProcess({"--check", good.string()}).exit_code, 0);
  EXPECT_EQ(RunInProcess({"--check"}).exit_code, 2);
  EXPECT_EQ(RunInProcess({"--check", "-o", "x", good.string()}).exit_code, 2);
}

// Standard input whose reading throws what `thrown` throws, as a failing pipe or an exhausted
// allocator would, through an istream that passes its buffer's exceptions on.
class ThrowingBuffer final : public std::streambuf {
 public:
  explicit ThrowingBuffer(std::function<void()> thrown) : thrown_(std::move(thrown)) {}

 protected:
  // Called as soon as a character is needed, because no buffer area is ever set. If `thrown_`
  // returns normally, the input simply ends.
  int_type underflow() override {
    thrown_();
    return traits_type::eof();
  }

 private:
  std::function<void()> thrown_;
};

// An exception with nothing to say, for which the command has to supply words of its own.
struct EmptyReason : std::exception {
  const char* what() const noexcept override { return ""; }
};

struct CheckFailureCase {
  const char* name;
  // The failing CARDFILE, in a folder of its own; empty for standard input.
  std::string file;
  std::function<void()> thrown;  // what reading standard input throws
  // The text after the file's name, which must be the same on standard error and in the JSON
  // report.
  std::string reason;
};

class CheckFailure : public ::testing::TestWithParam<CheckFailureCase> {};

// One failing input comes first and a good Cardfile second. The good one must get its full report
// in both forms, so neither an error nor an exception may end the run early.
TEST_P(CheckFailure, IsThatCardfilesLineAndTheOthersAreStillChecked) {
  const CheckFailureCase& row = GetParam();
  TempFolder folder;
  const fs::path good = folder.Write("good.crd", CardfileBuilder().Card("A", "one").Build());
  fs::create_directory(folder.path() / "folder");
  // Standard input is called by two names: "-" as the argument and in JSON, "standard input" in
  // messages.
  const std::string failing = row.file.empty() ? "-" : (folder.path() / row.file).string();
  const std::string shown = row.file.empty() ? "standard input" : failing;
  const CodePage page = *CodePage::Named("1252");
  for (const bool json : {false, true}) {
    // Calling an empty std::function would throw an exception of its own, so rows without one get
    // a function that does nothing.
    ThrowingBuffer buffer(row.thrown ? row.thrown : [] {});
    std::istream in(&buffer);
    // A stream normally swallows what its buffer throws and only sets badbit. With badbit in its
    // exception mask it passes the original exception on, so that the check meets bad_alloc or
    // system_error itself.
    in.exceptions(std::ios::badbit);
    std::ostringstream out;
    std::ostringstream err;
    int exit_code = -1;
    // Called directly and not through the command line, since the test has to hand in its own
    // input stream. An exception that escapes is a failure of its own, reported with the form of
    // output it occurred in.
    ASSERT_NO_THROW(exit_code =
                        cli::CheckCardfiles({failing, good.string()}, json, page, out, err, &in))
        << (json ? "--json" : "text");
    EXPECT_EQ(exit_code, 1) << "a failed check fails the run";
    EXPECT_EQ(err.str(), "crd2pandrel: " + shown + ": " + row.reason + "\n");
    if (json) {
      const auto lines = JsonLines(out.str());
      ASSERT_EQ(lines.size(), 2u) << out.str();
      // The whole object is compared, so a failed file has these three fields and no verdict that
      // might be taken for a result.
      EXPECT_EQ(lines[0],
                (nlohmann::json{{"input", failing}, {"format", "unknown"}, {"error", row.reason}}));
      EXPECT_EQ(lines[1]["input"], good.string());
      EXPECT_EQ(lines[1]["imports_automatically"], true);
    } else {
      // The failed input leaves no trace in the text report, which begins at once with the good
      // file.
      EXPECT_EQ(out.str().rfind(good.string() + ": MGC Cardfile, 1 card\n", 0), 0u) << out.str();
      EXPECT_NE(out.str().find("  Use: Import\n"), std::string::npos) << out.str();
    }
  }
}

// The rows go from failures of the file to failures of reading. For bad_alloc the library's text
// is replaced by words about the task, a system_error gives its own text followed by the system's
// reason, another exception gives its text as it is, and an empty text is replaced by a general
// sentence.
INSTANTIATE_TEST_SUITE_P(
    Failures, CheckFailure,
    ::testing::Values(
        CheckFailureCase{"Missing", "missing.crd", nullptr, "No such file or directory"},
        CheckFailureCase{"Folder", "folder", nullptr, "is a folder, not a file"},
        CheckFailureCase{"OutOfMemory", "", [] { throw std::bad_alloc(); },
                         "not enough memory to check it"},
        CheckFailureCase{"SystemError", "",
                         [] {
                           throw std::system_error(std::make_error_code(std::errc::io_error),
                                                   "reading the pipe");
                         },
                         "reading the pipe: Input/output error"},
        CheckFailureCase{"AnyException", "", [] { throw std::runtime_error("the pipe broke"); },
                         "the pipe broke"},
        CheckFailureCase{"NoReasonGiven", "", [] { throw EmptyReason(); },
                         "it could not be checked"}),
    RowName());

}  // namespace
}  // namespace pandrel::testing
