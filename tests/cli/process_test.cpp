// The real crd2pandrel binary: exit codes, a standard input that is no terminal, and signals.

#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "sanitizers.h"
#include "small_cardfiles.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;

struct ExitCase {
  const char* name;
  std::vector<std::string> args;  // "{good}", "{bad}": a Cardfile and a file that is none
  int exit_code;
  // Whether good.pandrel must exist after the run; bad.pandrel must not exist in any row.
  bool good_converted;
};

class ExitCode : public ::testing::TestWithParam<ExitCase> {};

// Runs the real binary on one good and one bad Cardfile, and checks the files left behind along
// with the exit code, so that a code cannot claim more or less than was done.
TEST_P(ExitCode, TellsHowTheRunWent) {
  const ExitCase& c = GetParam();
  TempFolder folder;
  const fs::path good = folder.Write("good.crd", CardfileBuilder().Card("A", "text").Build());
  const fs::path bad = folder.Write("bad.crd", "no signature here");
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    // A placeholder is replaced only where it is the whole argument; options pass through as they
    // are.
    args.push_back(arg == "{good}" ? good.string() : arg == "{bad}" ? bad.string() : arg);
  }

  const CommandResult result = RunBinary(args);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(fs::exists(folder.path() / "good.pandrel"), c.good_converted);
  EXPECT_FALSE(fs::exists(folder.path() / "bad.pandrel"));
}

// The codes fall into three groups: 0 when all that was asked is done, 1 when a Cardfile failed, 2
// when the command line itself is refused. With "--bogus" the good Cardfile stays unconverted, so
// the refusal comes before any work. In "one_of_two_failed" the bad file comes first, which shows
// that the run goes on after a failure.
INSTANTIATE_TEST_SUITE_P(
    Runs, ExitCode,
    ::testing::Values(ExitCase{"converted", {"{good}"}, 0, true},
                      ExitCase{"one_of_two_failed", {"{bad}", "{good}"}, 1, true},
                      ExitCase{"not_a_cardfile", {"{bad}"}, 1, false},
                      ExitCase{"unknown_option", {"--bogus", "{good}"}, 2, false},
                      ExitCase{"no_cardfile", {"--manual"}, 2, false},
                      ExitCase{"help", {"--help"}, 0, false}),
    RowName());

// A command line through the shell, as a user types it: its exit status and what it wrote to
// standard error.
struct ShellRun {
  // Stays -1, which no exit status can be, when the shell did not end by itself.
  int exit_code = -1;
  std::string err;
};

// Runs `line` inside `folder` with $B as the path of the command. The parentheses make the
// redirection of standard error cover the whole line, each command of a pipeline included, while a
// redirection inside the line still takes precedence. Both paths stand in single quotes and so
// must not contain one.
ShellRun Shell(const std::string& line, const fs::path& folder) {
  const fs::path err = folder / "shell.err";
  const std::string command = "cd '" + folder.string() + "' && B='" CRD2PANDREL_PATH "' && (" +
                              line + ") 2>'" + err.string() + "'";
  // std::system gives back a wait status, not an exit code, so it has to be taken apart first.
  const int status = std::system(command.c_str());
  ShellRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(err);
  // Removed so that the folder keeps only what the command itself left there.
  fs::remove(err);
  return run;
}

// The first command reads a Cardfile from standard input and writes records to standard output,
// and the second lists them from its own input. The shell reports the exit status of the last
// command only, so the empty standard error is what shows that the first had nothing to complain
// about.
TEST(Binary, RunsInAPipeline) {
  TempFolder folder;
  const fs::path cardfile =
      folder.Write("cards.crd", CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Build());

  const ShellRun run = Shell("cat cards.crd | $B -o - - | $B --dump - > dumped", folder.path());

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The listing shows texts as they are stored, each character moved up by 4: "one" becomes "sri"
  // and "two" becomes "x{s".
  EXPECT_EQ(ReadFile(folder.path() / "dumped"),
            "Record 1\n  Title: Alpha\n  Text:  sri\nRecord 2\n  Title: Beta\n  Text:  x{s\n");
}

struct FullOutputCase {
  const char* name;
  std::string line;  // run in the test's folder, which holds cards.crd
  std::string err;   // what standard error must say
};

class StandardOutputFull : public ::testing::TestWithParam<FullOutputCase> {};

// On Linux every write to /dev/full fails for lack of space. The failure may surface only when
// buffered output is flushed, so a command that ignored the result of its last flush would end
// with 0 here.
TEST_P(StandardOutputFull, FailsNamingStandardOutput) {
  TempFolder folder;
  folder.Write("cards.crd", CardfileBuilder().Card("Alpha", "one").Build());

  const ShellRun run = Shell(GetParam().line, folder.path());

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, GetParam().err);
  // Temporary outputs have hidden names, so an empty list means that none was left behind.
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
}

// Where the records themselves go to standard output, the message names the Cardfile whose
// conversion failed; elsewhere only the report or the listing is lost, and no Cardfile is named.
// The "dump" row first makes its input with the report sent to /dev/null, so only the second
// command can meet the full device.
INSTANTIATE_TEST_SUITE_P(
    Writes, StandardOutputFull,
    ::testing::Values(
        FullOutputCase{"help", "$B --help >/dev/full",
                       "crd2pandrel: standard output: No space left on device\n"},
        FullOutputCase{"version", "$B --version >/dev/full",
                       "crd2pandrel: standard output: No space left on device\n"},
        FullOutputCase{"report", "$B -o out.pandrel cards.crd >/dev/full",
                       "crd2pandrel: standard output: No space left on device\n"},
        FullOutputCase{"records", "$B -o - cards.crd >/dev/full",
                       "crd2pandrel: cards.crd: cannot write standard output: No space left on "
                       "device\n"},
        FullOutputCase{"dump",
                       "$B -o out.pandrel cards.crd >/dev/null && $B --dump out.pandrel "
                       ">/dev/full",
                       "crd2pandrel: standard output: No space left on device\n"}),
    RowName());

// Under AddressSanitizer a failed allocation ends the process instead of throwing.
#if !PANDREL_ADDRESS_SANITIZER
struct MemoryCase {
  const char* name;
  std::string line;  // run in a folder that holds big.pandrel, records of 33 MB
  std::string err;
};

class OutOfMemory : public ::testing::TestWithParam<MemoryCase> {};

// The limit is set in the shell that runs the line and ends with it, so the test process keeps its
// own memory. The && keeps the command from running without the limit if it could not be set.
TEST_P(OutOfMemory, IsToldInWordsNamingTheFile) {
  TempFolder folder;
  // 100,000 records of 332 bytes make 33,200,000 bytes. The limit of 60000 units of 1024 bytes is
  // about 61 MB for the whole address space, program and libraries included.
  folder.Write("big.pandrel", std::string(100'000 * 332, 'a'));

  const ShellRun run = Shell("ulimit -v 60000 && " + GetParam().line, folder.path());

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
}

// The two rows that list standard input differ only in the form of output, and must give the same
// message on standard error. The last row expects the message about memory although the file is no
// Cardfile.
INSTANTIATE_TEST_SUITE_P(
    Limited, OutOfMemory,
    ::testing::Values(MemoryCase{"dump_standard_input", "$B --dump - <big.pandrel >/dev/null",
                                 "crd2pandrel: standard input: not enough memory to list it\n"},
                      MemoryCase{"dump_json_standard_input",
                                 "$B --json --dump - <big.pandrel >/dev/null",
                                 "crd2pandrel: standard input: not enough memory to list it\n"},
                      MemoryCase{"dump_file", "$B --dump big.pandrel >/dev/null",
                                 "crd2pandrel: big.pandrel: not enough memory to list it\n"},
                      MemoryCase{"convert_standard_input", "$B -o out.pandrel - <big.pandrel",
                                 "crd2pandrel: standard input: not enough memory to convert it\n"}),
    RowName());

// The answer is one line of 100,000,000 letters y with no line break. It is larger than the 61 MB
// the command may use, so it cannot be held whole and has to be read in bounded pieces.
TEST(Binary, ReadsAnAnswerOfAHundredMegabytesInLittleMemory) {
  TempFolder folder;
  folder.Write("cards.crd", QuestionCardfile());

  // The inner parentheses confine the memory limit to the command; head and tr run without it.
  const ShellRun run = Shell(
      "head -c 100000000 /dev/zero | tr '\\0' y | (ulimit -v 60000 && $B -m -o out.pandrel "
      "cards.crd)",
      folder.path());

  // Cut to 1000 characters, since an echoed answer would otherwise flood the test's log.
  EXPECT_EQ(run.exit_code, 0) << run.err.substr(0, 1000);
  EXPECT_LT(run.err.size(), 4096u) << "the answer was echoed";
  // The user is told why the answer was not accepted, and the run still ends with an output file.
  EXPECT_NE(run.err.find("more than 4096 characters"), std::string::npos) << run.err;
  EXPECT_TRUE(fs::exists(folder.path() / "out.pandrel"));
}
#endif

// The bad Cardfile has its place in both streams: the reason in words on standard error, and a
// line of its own in the JSON report, in the order of the arguments. Standard output must
// therefore parse as JSON line by line even when a file fails.
TEST(Binary, KeepsReportAndErrorsApart) {
  TempFolder folder;
  const fs::path good = folder.Write("good.crd", CardfileBuilder().Card("A", "text").Build());
  const fs::path bad = folder.Write("bad.crd", "no signature here");

  const CommandResult result = RunBinary({"--json", bad.string(), good.string()});

  EXPECT_EQ(result.err, "crd2pandrel: " + bad.string() + ": Not a Windows 3.1 cardfile\n");
  const auto lines = JsonLines(result.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["outcome"], "error");
  EXPECT_EQ(lines[1]["outcome"], "success");
}

// The command takes no locale for its messages: where the system speaks German, the reasons it
// passes on stay English, and all it writes is as in C (de_DE's code page is C's, 1252). Where
// the system has not made the locale, the test makes it in a folder of its own (localedef, from
// the locales package, which also brings the system's German messages) and points LOCPATH there.
TEST(Binary, SaysAndWritesTheSameInAGermanLocale) {
  TempFolder folder;
  std::string made_here;
  if (const locale_t german = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", locale_t{});
      german != locale_t{}) {
    ::freelocale(german);
  } else {
    const fs::path locales = folder.path() / "locales";
    fs::create_directory(locales);
    // -c: the definition's warnings are no reason to drop what it made.
    const ShellRun made =
        Shell("localedef -c -i de_DE -f UTF-8 locales/de_DE.UTF-8", folder.path());
    if (!fs::exists(locales / "de_DE.UTF-8")) {
      GTEST_SKIP() << "needs the de_DE.UTF-8 locale, which localedef could not make (Debian "
                      "package locales): "
                   << made.err;
    }
    made_here = " LOCPATH='" + locales.string() + "'";
  }
  struct Run {
    ShellRun report, dump;
    std::string json, dumped, records;
  };
  const auto run = [&folder](const std::string& name, const std::string& settings) {
    const fs::path in = folder.path() / name;
    fs::create_directory(in);
    folder.Write(name + "/cards.crd",
                 CardfileBuilder().Card("Gr\xFC\xDF", "one").Card("Ma\xDF", "two").Build());
    const std::string env = "env -u LC_ALL -u LC_MESSAGES -u LANGUAGE " + settings + " ";
    Run result;
    result.report = Shell(env + "$B --json cards.crd missing.crd >report", in);
    result.dump = Shell(env + "$B --dump cards.pandrel >dump", in);
    result.json = ReadFile(in / "report");
    result.dumped = ReadFile(in / "dump");
    result.records = ReadFile(in / "cards.pandrel");
    return result;
  };
  const Run c = run("c", "LANG=C.UTF-8");
  const Run de = run("de", "LANG=de_DE.UTF-8 LANGUAGE=de" + made_here);

  EXPECT_EQ(c.report.exit_code, 1);
  EXPECT_EQ(c.report.err, "crd2pandrel: missing.crd: No such file or directory\n");
  EXPECT_EQ(de.report.exit_code, c.report.exit_code);
  EXPECT_EQ(de.report.err, c.report.err);
  EXPECT_EQ(de.json, c.json);
  EXPECT_NE(c.json.find("\"Grüß\""), std::string::npos) << c.json;
  EXPECT_EQ(de.records, c.records);
  EXPECT_EQ(de.dump.exit_code, 0) << de.dump.err;
  EXPECT_EQ(de.dumped, c.dumped);
}

// What the command says it wrote survives a crash: the temporary is flushed before it takes the
// record file's name, and the folder that holds the name is flushed after, whether the file is
// new, replaces one (--force) or goes into a folder named by -o.
struct SyncCase {
  const char* name;
  const char* arguments;
  const char* output;  // the record file's path in the test's folder
  bool exists_before;
};

class DurableOutput : public ::testing::TestWithParam<SyncCase> {};

TEST_P(DurableOutput, IsFlushedThenNamedThenItsFolderFlushed) {
  TempFolder folder;
  folder.Write("cards.crd", CardfileBuilder().Card("Alpha", "one").Build());
  fs::create_directory(folder.path() / "out");
  if (GetParam().exists_before) folder.Write(GetParam().output, "old");
  const fs::path log = folder.path() / "sync.log";
  const ShellRun run =
      Shell("PANDREL_SYNC_LOG='" + log.string() + "' LD_PRELOAD='" PANDREL_SYNC_LOG_PATH "' $B " +
                GetParam().arguments + " cards.crd >/dev/null",
            folder.path());
  ASSERT_EQ(run.exit_code, 0) << run.err;

  const fs::path output = fs::canonical(folder.path() / GetParam().output);
  std::vector<std::string> lines;
  std::istringstream said(ReadFile(log));
  for (std::string line; std::getline(said, line);) lines.push_back(line);
  const auto at = [&lines](const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  };
  const auto renamed = at("rename " + std::string(GetParam().output));
  const auto folder_synced = at("sync folder " + output.parent_path().string());
  ASSERT_LT(renamed, static_cast<std::ptrdiff_t>(lines.size())) << ReadFile(log);
  ASSERT_LT(folder_synced, static_cast<std::ptrdiff_t>(lines.size())) << ReadFile(log);
  EXPECT_GT(folder_synced, renamed) << ReadFile(log);
  const auto file_synced = std::find_if(lines.begin(), lines.end(), [&output](const auto& line) {
    return line.starts_with("sync file " + output.parent_path().string() + "/.");
  });
  EXPECT_LT(file_synced - lines.begin(), renamed) << ReadFile(log);
  EXPECT_EQ(ReadFile(output).size(), 332u);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DurableOutput,
    ::testing::Values(SyncCase{"new", "-o cards.pandrel", "cards.pandrel", false},
                      SyncCase{"replacing", "--force -o cards.pandrel", "cards.pandrel", true},
                      SyncCase{"into_a_folder", "-o out", "out/cards.pandrel", false}),
    RowName());

TEST(Binary, AnswersTheQuestionsFromAPipe) {
  TempFolder folder;
  // Runs of 4 ("abc") and 6 ("hello"): the piped "y" takes both, where Cancel would have dropped
  // the first.
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());

  // One line answers one question, so the two lines match the two questions checked below.
  const CommandResult result = RunBinary({"--json", "-m", cardfile.string()}, "y\ny\n");

  ASSERT_EQ(result.exit_code, 0) << result.err;
  // at(0) throws when there is no line, which fails the test instead of reading past the end of
  // the list.
  const auto line = JsonLines(result.out).at(0);
  ASSERT_EQ(line["questions"].size(), 2u);
  for (const auto& question : line["questions"]) EXPECT_EQ(question["answer"], "yes");
  EXPECT_EQ(line["cards_saved"], 3);
  // The file must equal, byte for byte, the result of the import that the windows make with the
  // same answers.
  EXPECT_EQ(ReadFile(folder.path() / "cards.pandrel"),
            ImportTheWindowsWay(cardfile, cli::ImportMode::Manual, Answer::Yes).bytes);
}

// ---------------------------------------------------------------------------------------------
// A parent may start the command with any of its standard descriptors closed. Then the files it
// opens must not take their places: a closed standard input is an input that has ended, a closed
// standard error takes the messages nowhere, and a closed standard output fails what goes there.

struct ClosedDescriptorCase {
  const char* name;
  std::string args;   // after the command, in a folder of cards.crd, questions.crd, cards.pandrel
  std::string input;  // a file of the folder for standard input, or empty for none
};

// What one run left behind, gathered so that two runs that differ in one descriptor can be
// compared field by field.
struct Redirected {
  int exit_code = -1;
  std::string out, err, written;  // written: out.pandrel, which some rows make
  std::vector<std::string> hidden;
};

// The row's command with standard input, output and error each either redirected as given or,
// for `closed`, closed.
Redirected RunRedirected(const ClosedDescriptorCase& c, const fs::path& folder, int closed) {
  // /dev/null is open but ends at once, which differs from a descriptor that is closed.
  const std::string in = c.input.empty() ? "/dev/null" : c.input;
  // The position in both arrays is the descriptor's number: 0 input, 1 output, 2 error.
  const std::string redirections[] = {"<" + in, ">stdout", "2>stderr"};
  const std::string closing[] = {"<&-", ">&-", "2>&-"};
  std::string line = "$B " + c.args;
  // With `closed` as -1 no descriptor matches and all three are redirected. With 1, "--help"
  // becomes: $B --help </dev/null >&- 2>stderr.
  for (int fd = 0; fd < 3; ++fd) line += ' ' + (fd == closed ? closing[fd] : redirections[fd]);
  // Leftovers of the run before would be read as results of this one, and an out.pandrel that is
  // still there would be refused, since the rows do not pass --force.
  for (const char* name : {"stdout", "stderr", "out.pandrel"}) fs::remove(folder / name);
  Redirected run;
  // Only the exit code is taken from Shell: the line sends its standard error to a file of its
  // own, or closes it.
  run.exit_code = Shell(line, folder).exit_code;
  // "(none)" tells a file that was not made from one that was made empty.
  const auto read = [&folder](const char* name) {
    return fs::exists(folder / name) ? ReadFile(folder / name) : std::string("(none)");
  };
  run.out = read("stdout");
  run.err = read("stderr");
  run.written = read("out.pandrel");
  run.hidden = HiddenFiles(folder);
  return run;
}

class ClosedDescriptor : public ::testing::TestWithParam<ClosedDescriptorCase> {};

// Runs each command with one descriptor closed at a time and compares it with a run where that
// descriptor is open. A file opened by the command gets the lowest free number, so without
// protection a Cardfile or an output could become descriptor 0, 1 or 2, and messages would then be
// written into it or answers read from it.
TEST_P(ClosedDescriptor, IsNeverTakenForAFileOfTheCommand) {
  const ClosedDescriptorCase& c = GetParam();
  TempFolder folder;
  CardfileBuilder many;
  for (int i = 1; i <= 400; ++i)
    many.Card("Card " + std::to_string(i), "text " + std::to_string(i));
  folder.Write("cards.crd", many.Build());
  // Questions whose text outweighs the records, and answers for many of them; titles enough
  // for their records to reach the disk, through a writer's buffer, before the first question.
  CardfileBuilder questions;
  for (int i = 1; i <= 60000; ++i) questions.Card("Title " + std::to_string(i), "abc");
  std::string runs, answers;
  for (int i = 0; i < 2000; ++i) {
    // The length is given because the zero byte that closes each run would otherwise end the
    // literal and be lost.
    runs.append("abc\0", 4);
    // The answers alternate, starting with yes, so that an answer lost or read twice changes which
    // runs are taken and thus the output's bytes.
    answers += i % 2 == 0 ? "y\n" : "n\n";
  }
  folder.Write("questions.crd", questions.Trailer(runs).Build());
  folder.Write("answers", answers);
  // Made once for the rows that list records; asserted, because those rows would otherwise only
  // compare one failure with another.
  ASSERT_EQ(Shell("$B -o cards.pandrel cards.crd >/dev/null", folder.path()).exit_code, 0);

  // What each closed descriptor must amount to: an ended input, a discarded error stream.
  const Redirected ended_input = RunRedirected({"", c.args, ""}, folder.path(), -1);
  const Redirected no_input = RunRedirected(c, folder.path(), 0);
  EXPECT_EQ(no_input.exit_code, ended_input.exit_code) << no_input.err;
  EXPECT_EQ(no_input.out, ended_input.out);
  EXPECT_EQ(no_input.err, ended_input.err);
  // Compared as a condition, so that a failure prints sizes instead of the records' bytes.
  EXPECT_TRUE(no_input.written == ended_input.written)
      << "with standard input closed, out.pandrel holds " << no_input.written.size() << " bytes";

  // The row's command with its real input and nothing closed, which the runs without standard
  // error and without standard output are measured against.
  const Redirected reference = RunRedirected(c, folder.path(), -1);
  // The error text is not compared here, since with the descriptor closed there is no file that
  // could hold it.
  const Redirected no_error = RunRedirected(c, folder.path(), 2);
  EXPECT_EQ(no_error.exit_code, reference.exit_code);
  EXPECT_EQ(no_error.out, reference.out);
  EXPECT_TRUE(no_error.written == reference.written)
      << "with standard error closed, out.pandrel holds " << no_error.written.size() << " bytes";

  // Whatever the command had to say on standard output is lost, and it says so.
  const Redirected no_output = RunRedirected(c, folder.path(), 1);
  EXPECT_EQ(no_output.exit_code, 1) << no_output.err;
  EXPECT_TRUE(no_output.err.ends_with("standard output: Bad file descriptor\n")) << no_output.err;
  // The loss of the report must not cost the conversion: a file named by -o is as complete as in
  // the reference run. In rows that write no out.pandrel both sides are "(none)".
  EXPECT_TRUE(no_output.written == reference.written)
      << "with standard output closed, out.pandrel holds " << no_output.written.size() << " bytes";
  for (const Redirected* run : {&no_input, &no_error, &no_output}) {
    EXPECT_EQ(run->hidden, std::vector<std::string>{});
  }
}

// The rows cover input from a file and from standard input, output to a file and to standard
// output, typed and preset answers, and text and JSON reports, since each of these opens files or
// uses the descriptors in its own combination.
INSTANTIATE_TEST_SUITE_P(
    Modes, ClosedDescriptor,
    ::testing::Values(
        ClosedDescriptorCase{"automatic", "-o out.pandrel cards.crd", ""},
        ClosedDescriptorCase{"structure_json", "-s --json -o out.pandrel cards.crd", ""},
        ClosedDescriptorCase{"manual_typed_answers", "-m -o out.pandrel questions.crd", "answers"},
        ClosedDescriptorCase{"manual_answered_json",
                             "-m -a yes --json -o out.pandrel questions.crd", ""},
        ClosedDescriptorCase{"records_to_standard_output", "-o - cards.crd", ""},
        ClosedDescriptorCase{"standard_input_to_standard_output", "-s -", "cards.crd"},
        ClosedDescriptorCase{"standard_input_to_file", "-o out.pandrel -", "cards.crd"},
        ClosedDescriptorCase{"check", "--check cards.crd questions.crd", ""},
        ClosedDescriptorCase{"check_json_standard_input", "--check --json -", "cards.crd"},
        ClosedDescriptorCase{"dump", "--dump cards.pandrel", ""},
        ClosedDescriptorCase{"dump_standard_input", "--dump -", "cards.pandrel"},
        ClosedDescriptorCase{"help", "--help", ""}),
    RowName());

// ---------------------------------------------------------------------------------------------

enum class Moment { DuringTheImport, WhileWriting };

struct InterruptCase {
  const char* name;
  int signal_number;
  Moment moment;
  bool existing_output;  // replaced with --force, so it must survive an interruption whole
};

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

// Sends a signal to a running conversion and checks what is on the disk afterwards. Whatever the
// timing, the output may be only what was there before or the whole new file, and no hidden file
// may remain.
TEST_P(Interrupted, LeavesNoPartialOutputAndNoTemporaryFile) {
  const InterruptCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("big.crd", BigCardfile());
  // The output has a folder of its own, so that what appears there comes from the command alone
  // and can be watched for.
  fs::create_directory(folder.path() / "out");
  const fs::path output = folder.path() / "out" / "big.pandrel";
  TempFolder reference;
  // The uninterrupted result, made in another folder, is the measure of a complete output for all
  // the attempts.
  ASSERT_EQ(
      RunInProcess({"-o", (reference.path() / "whole").string(), cardfile.string()}).exit_code, 0);
  const std::string whole = ReadFile(reference.path() / "whole");
  std::vector<std::string> args{"-o", output.string(), cardfile.string()};
  if (c.existing_output) args.emplace_back("--force");

  // The moment cannot be forced from outside; try until the signal lands in it.
  bool landed = false;
  // Used only for the moment before writing. It is halved after each attempt in whole milliseconds
  // (200, 100, 50, 25, 12, 6, 3, 1, 0), so that some attempt comes before the import ends on a
  // fast machine too.
  auto delay = std::chrono::milliseconds(200);
  for (int attempt = 1; attempt <= 12 && !landed; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    if (c.existing_output) {
      // Written again for each attempt, since a run that finished before its signal has replaced
      // it.
      folder.Write("out/big.pandrel", "precious");
    } else {
      // A whole output from an earlier attempt would make the next run refuse to write, as --force
      // is not given.
      fs::remove(output);
    }
    // The watch starts before the child does, so that a temporary file made and renamed quickly is
    // not missed.
    FolderWatch watch(folder.path() / "out");
    ChildProcess child(args);
    bool in_time = true;
    if (c.moment == Moment::WhileWriting) {
      in_time = watch.WaitForHiddenFile(child.pid());
    } else {
      std::this_thread::sleep_for(delay);
      delay /= 2;
      // A hidden file means that writing has begun, which is too late for this moment; such an
      // attempt is checked like the others but does not count.
      in_time = HiddenFiles(folder.path() / "out").empty();
    }
    ::kill(child.pid(), c.signal_number);
    const int status = child.Wait();

    EXPECT_EQ(HiddenFiles(folder.path() / "out"), std::vector<std::string>{});
    // Both usual endings are accepted: death by the signal itself, or an exit with 128 plus its
    // number, which is 130 for SIGINT.
    const bool ended_by_signal =
        (WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) ||
        (WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal_number);
    if (!ended_by_signal) {
      // Done before the signal came: then the output is whole.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.Err();
      EXPECT_TRUE(ReadFile(output) == whole);
      // `landed` stays false, so another attempt follows.
      continue;
    }
    // An empty text stands for no output at all, on both sides of the comparison.
    const std::string before = c.existing_output ? "precious" : "";
    const std::string after = fs::exists(output) ? ReadFile(output) : "";
    // The whole new file is allowed too, since the signal may arrive after the output has taken
    // its final place.
    EXPECT_TRUE(after == before || after == whole)
        << "output of " << after.size() << " bytes after the interruption";
    // An attempt counts only if the signal came at the intended moment and the earlier state
    // survived; otherwise the test could pass without having interrupted anything.
    landed = in_time && after == before;
  }
  EXPECT_TRUE(landed) << "the signal never arrived in the middle of the run";
}

// By default each of these signals ends a process at once, with no chance to remove its temporary
// file, so each needs its own row. The rows with an existing output check that it is not touched
// before the new one is complete.
INSTANTIATE_TEST_SUITE_P(
    Signals, Interrupted,
    ::testing::Values(InterruptCase{"sigint_while_writing", SIGINT, Moment::WhileWriting, false},
                      InterruptCase{"sigterm_while_writing", SIGTERM, Moment::WhileWriting, false},
                      InterruptCase{"sighup_while_writing", SIGHUP, Moment::WhileWriting, false},
                      InterruptCase{"sigquit_while_writing", SIGQUIT, Moment::WhileWriting, false},
                      InterruptCase{"sigpipe_while_writing", SIGPIPE, Moment::WhileWriting, false},
                      InterruptCase{"sigalrm_while_writing", SIGALRM, Moment::WhileWriting, false},
                      InterruptCase{"sigusr1_while_writing", SIGUSR1, Moment::WhileWriting, false},
                      InterruptCase{"sigusr2_while_writing", SIGUSR2, Moment::WhileWriting, false},
                      InterruptCase{"sigint_while_replacing", SIGINT, Moment::WhileWriting, true},
                      InterruptCase{"sigquit_while_replacing", SIGQUIT, Moment::WhileWriting, true},
                      InterruptCase{"sigint_during_the_import", SIGINT, Moment::DuringTheImport,
                                    true}),
    RowName());

}  // namespace
}  // namespace pandrel::testing
