// The real crd2pandrel binary: exit codes, a standard input that is no terminal, and signals.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cardfile_builder.h"
#include "cli_harness.h"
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
  bool good_converted;
};

class ExitCode : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitCode, TellsHowTheRunWent) {
  const ExitCase& c = GetParam();
  TempFolder folder;
  const fs::path good = folder.Write("good.crd", CardfileBuilder().Card("A", "text").Build());
  const fs::path bad = folder.Write("bad.crd", "no signature here");
  std::vector<std::string> args;
  for (const std::string& arg : c.args) {
    args.push_back(arg == "{good}" ? good.string() : arg == "{bad}" ? bad.string() : arg);
  }

  const CommandResult result = RunBinary(args);

  EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
  EXPECT_EQ(fs::exists(folder.path() / "good.pandrel"), c.good_converted);
  EXPECT_FALSE(fs::exists(folder.path() / "bad.pandrel"));
}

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
  int exit_code = -1;
  std::string err;
};

ShellRun Shell(const std::string& line, const fs::path& folder) {
  const fs::path err = folder / "shell.err";
  const std::string command = "cd '" + folder.string() + "' && B='" CRD2PANDREL_PATH "' && (" +
                              line + ") 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ShellRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.err = ReadFile(err);
  fs::remove(err);
  return run;
}

TEST(Binary, RunsInAPipeline) {
  TempFolder folder;
  const fs::path cardfile =
      folder.Write("cards.crd", CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Build());

  const ShellRun run = Shell("cat cards.crd | $B -o - - | $B --dump - > dumped", folder.path());

  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(folder.path() / "dumped"),
            "Record 1\n  Title: Alpha\n  Text:  sri\nRecord 2\n  Title: Beta\n  Text:  x{s\n");
}

struct FullOutputCase {
  const char* name;
  std::string line;  // run in the test's folder, which holds cards.crd
  std::string err;   // what standard error must say
};

class StandardOutputFull : public ::testing::TestWithParam<FullOutputCase> {};

TEST_P(StandardOutputFull, FailsNamingStandardOutput) {
  TempFolder folder;
  folder.Write("cards.crd", CardfileBuilder().Card("Alpha", "one").Build());

  const ShellRun run = Shell(GetParam().line, folder.path());

  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.err, GetParam().err);
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
}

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

TEST(Binary, AnswersTheQuestionsFromAPipe) {
  TempFolder folder;
  // Runs of 4 ("abc") and 6 ("hello"): the piped "y" takes both, where Cancel would have dropped
  // the first.
  const fs::path cardfile = folder.Write("cards.crd", QuestionCardfile());

  const CommandResult result = RunBinary({"--json", "-m", cardfile.string()}, "y\ny\n");

  ASSERT_EQ(result.exit_code, 0) << result.err;
  const auto line = JsonLines(result.out).at(0);
  ASSERT_EQ(line["questions"].size(), 2u);
  for (const auto& question : line["questions"]) EXPECT_EQ(question["answer"], "yes");
  EXPECT_EQ(line["cards_saved"], 3);
  EXPECT_EQ(ReadFile(folder.path() / "cards.pandrel"),
            ImportTheWindowsWay(cardfile, cli::ImportMode::Manual, Answer::Yes).bytes);
}

// ---------------------------------------------------------------------------------------------

enum class Moment { DuringTheImport, WhileWriting };

struct InterruptCase {
  const char* name;
  int signal_number;
  Moment moment;
  bool existing_output;  // replaced with --force, so it must survive an interruption whole
};

class Interrupted : public ::testing::TestWithParam<InterruptCase> {};

TEST_P(Interrupted, LeavesNoPartialOutputAndNoTemporaryFile) {
  const InterruptCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("big.crd", BigCardfile());
  fs::create_directory(folder.path() / "out");
  const fs::path output = folder.path() / "out" / "big.pandrel";
  TempFolder reference;
  ASSERT_EQ(
      RunInProcess({"-o", (reference.path() / "whole").string(), cardfile.string()}).exit_code, 0);
  const std::string whole = ReadFile(reference.path() / "whole");
  std::vector<std::string> args{"-o", output.string(), cardfile.string()};
  if (c.existing_output) args.emplace_back("--force");

  // The moment cannot be forced from outside; try until the signal lands in it.
  bool landed = false;
  auto delay = std::chrono::milliseconds(200);
  for (int attempt = 1; attempt <= 12 && !landed; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    if (c.existing_output) {
      folder.Write("out/big.pandrel", "precious");
    } else {
      fs::remove(output);
    }
    FolderWatch watch(folder.path() / "out");
    ChildProcess child(args);
    bool in_time = true;
    if (c.moment == Moment::WhileWriting) {
      in_time = watch.WaitForHiddenFile(child.pid());
    } else {
      std::this_thread::sleep_for(delay);
      delay /= 2;
      in_time = HiddenFiles(folder.path() / "out").empty();
    }
    ::kill(child.pid(), c.signal_number);
    const int status = child.Wait();

    EXPECT_EQ(HiddenFiles(folder.path() / "out"), std::vector<std::string>{});
    const bool ended_by_signal =
        (WIFSIGNALED(status) && WTERMSIG(status) == c.signal_number) ||
        (WIFEXITED(status) && WEXITSTATUS(status) == 128 + c.signal_number);
    if (!ended_by_signal) {
      // Done before the signal came: then the output is whole.
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << child.Err();
      EXPECT_TRUE(ReadFile(output) == whole);
      continue;
    }
    const std::string before = c.existing_output ? "precious" : "";
    const std::string after = fs::exists(output) ? ReadFile(output) : "";
    EXPECT_TRUE(after == before || after == whole)
        << "output of " << after.size() << " bytes after the interruption";
    landed = in_time && after == before;
  }
  EXPECT_TRUE(landed) << "the signal never arrived in the middle of the run";
}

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
