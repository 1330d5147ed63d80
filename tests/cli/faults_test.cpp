// crd2pandrel against hostile Cardfiles, a full disk and a kill: every bad input is named with its
// reason, memory and time stay in proportion to the files, and no partial output ever takes the
// output's name.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <random>
#include <thread>

#include "bad_inputs.h"
#include "cardfile_builder.h"
#include "cli_harness.h"
#include "pandrel/code_page.h"
#include "pandrel/messages.h"
#include "sanitizers.h"
#include "table_rows.h"

#ifndef CRD2PANDREL_PATH
#error "CRD2PANDREL_PATH must name the built crd2pandrel binary"
#endif

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;
using cli::ImportMode;

// Puts the command under bad input, huge input, a full disk and SIGKILL, and checks what it leaves
// on disk as well as what it says. RunLimited forks the built binary with optional limits and
// returns a Finished with its status, peak memory and error text, which the huge-input and
// disk-full tests judge. The bad-input table runs in-process, and the kill test uses ChildProcess
// with a FolderWatch to choose its moment. Each group is a table of cases, and after all but the
// kills no hidden temporary file may remain.
constexpr bool kSanitized =
    pandrel::testing::kAddressSanitizer;  // shadow memory and quarantine: no peak to measure

// `status` is the raw value from wait4, not an exit code; ExitCode decodes it.
struct Finished {
  int status = -1;
  bool in_time = true;
  std::size_t peak_bytes = 0;  // the child's largest resident size
  std::string err;
};

// Runs the built command with at most `file_size` bytes per file it writes, killed after
// `deadline`. SIGXFSZ is left as the shell leaves it: the command must not die of it.
Finished RunLimited(const std::vector<std::string>& args, const fs::path& capture,
                    std::optional<rlim_t> file_size = std::nullopt,
                    std::chrono::seconds deadline = std::chrono::seconds(180)) {
  // Standard error goes to a file and not a pipe, so the child cannot block on a full pipe while
  // the parent only polls. `capture` must be an existing folder.
  const std::string err_file = (capture / "stderr").string();
  std::vector<std::string> argv_storage{CRD2PANDREL_PATH};
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  // The pointers are taken only once argv_storage is complete, since a vector that grows moves its
  // strings and would leave them dangling. execv needs the null pointer at the end.
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // The argument array and the file name are ready before the fork, so the child makes nothing but
  // system calls until execv replaces it.
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    if (file_size) {
      ::signal(SIGXFSZ, SIG_DFL);
      // The current limits are read first so that the hard limit is passed back unchanged and only
      // the soft one is lowered.
      rlimit limit{};
      ::getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = *file_size;
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Standard input is empty and standard output is thrown away, so a huge JSON report takes up
    // neither disk nor the test's memory.
    const int null = ::open("/dev/null", O_RDWR);
    const int err = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(null, STDIN_FILENO);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(err, STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  Finished finished;
  // A steady clock keeps the deadline right even if the system time is changed during the run.
  const auto end = std::chrono::steady_clock::now() + deadline;
  rusage usage{};
  // wait4 has no timeout, so it is polled with WNOHANG, which returns 0 while the child is still
  // running. After the deadline the child is killed and then waited for without WNOHANG, so that
  // no zombie stays behind and `status` and `usage` are filled in on this path too.
  for (;;) {
    const pid_t done = ::wait4(pid, &finished.status, WNOHANG, &usage);
    if (done == pid) break;
    if (std::chrono::steady_clock::now() > end) {
      finished.in_time = false;
      ::kill(pid, SIGKILL);
      ::wait4(pid, &finished.status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Linux gives ru_maxrss in KB. The value from wait4 belongs to this child alone, whereas
  // getrusage for all children would carry over the peak of an earlier, larger one.
  finished.peak_bytes = static_cast<std::size_t>(usage.ru_maxrss) * 1024;
  finished.err = ReadFile(err_file);
  return finished;
}

// Death by a signal gives -1, which matches no expected exit code, so a crash cannot pass for an
// ordinary failure. A binary that could not be started shows up as 127.
int ExitCode(const Finished& finished) {
  return WIFEXITED(finished.status) ? WEXITSTATUS(finished.status) : -1;
}

// ---------------------------------------------------------------------------------------------

class CommandBadInput : public ::testing::TestWithParam<BadInput> {};

TEST_P(CommandBadInput, IsNamedWithItsReasonOrConvertsWithEveryTitleReported) {
  const BadInput& input = GetParam();
  TempFolder folder;
  const fs::path path = folder.path() / "input.crd";
  input.put(path);
  const fs::path output = folder.path() / "input.pandrel";

  const CommandResult automatic = RunInProcess({"--json", path.string()});

  const std::string named = "crd2pandrel: " + path.string() + ": ";
  switch (input.outcome) {
    case BadInputOutcome::Unreadable:
      EXPECT_EQ(automatic.exit_code, 1);
      EXPECT_EQ(automatic.err, named + input.reason + "\n");
      break;
    case BadInputOutcome::NotACardfile:
      EXPECT_EQ(automatic.exit_code, 1);
      EXPECT_EQ(automatic.err, named + std::string(messages::kNotACardfile) + "\n");
      break;
    case BadInputOutcome::Imports: {
      const auto line = JsonLines(automatic.out).at(0);
      // A row may leave the outcome of the automatic import open. Even then the output must exist
      // exactly when the exit code is 0.
      if (input.automatic_succeeds) {
        EXPECT_EQ(automatic.exit_code, *input.automatic_succeeds ? 0 : 1) << automatic.err;
      }
      EXPECT_EQ(fs::exists(output), automatic.exit_code == 0);
      if (input.titles) {
        std::vector<std::string> titles;
        // The table holds titles as code page 1252 bytes, while JSON is UTF-8: an e with an acute
        // accent is the byte E9 in the table and C3 A9 in the report.
        for (const std::string& title : *input.titles)
          titles.push_back(CodePage::Named("1252")->ToUtf8(title));
        EXPECT_EQ(line["titles"], titles);
      }
      // The output of a successful automatic run must go first, or the comparison below could read
      // its bytes in place of those of the manual run.
      fs::remove(output);
      const CommandResult manual = RunInProcess({"-m", "-a", "cancel", path.string()});
      EXPECT_EQ(manual.exit_code, 0) << manual.err;
      EXPECT_EQ(ReadFile(output), ImportTheWindowsWay(path, ImportMode::Manual).bytes);
      break;
    }
  }
  if (input.outcome != BadInputOutcome::Imports) {
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Table, CommandBadInput, ::testing::ValuesIn(BadInputs()), RowName());

// ---------------------------------------------------------------------------------------------

struct HugeCase {
  const char* name;
  // A function and not a string, so the 100 MB are built when the case runs and not for every case
  // as the table is set up.
  std::function<std::string()> bytes;
  std::vector<std::string> options;
  int exit_code;
};

// The count is stored low byte first: 1,000, or 0x03E8, becomes E8 03. With the three letters that
// makes a header of 5 bytes.
std::string Header(std::uint16_t cards) {
  return std::string("MGC", 3) + static_cast<char>(cards & 0xFF) + static_cast<char>(cards >> 8);
}

// Every title of a full index runs on to the end of the file: 3.4 MB, and listed in full, 111 GB
// of titles.
std::string RunOnIndex() {
  std::string bytes = Header(65535);
  // Only letters are written, so no zero byte ends a title before the file does. The titles
  // average half the file, about 1.7 MB, and 65,535 of them give the 111 GB.
  for (std::size_t i = 0; i < 52 * 65535 + 1000; ++i) bytes += static_cast<char>('a' + i % 26);
  return bytes;
}

// No cards, then 100 MB of runs of 4 ("abc" and its zero byte): 26 million questions.
std::string OneHundredMegabytesOfQuestions() {
  // The length is spelled out because the card count consists of two zero bytes, at which the
  // literal would otherwise end. The loop below then adds 26,214,400 whole runs of 4 bytes.
  std::string bytes("MGC\0\0", 5);
  bytes.reserve(bytes.size() + (100 << 20));
  while (bytes.size() + 4 <= (100 << 20) + 5) bytes.append("abc\0", 4);
  return bytes;
}

// One card, then a text of 100 MB that no zero byte ends.
std::string OneHundredMegabyteText() {
  // The builder supplies a valid index and an empty text; resize then fills the file with x up to
  // exactly 100 MB.
  std::string bytes = CardfileBuilder().Card("Huge", "").Build();
  bytes.resize(100 << 20, 'x');
  return bytes;
}

// A valid header announcing 65,535 cards, then 100 MB of noise.
std::string OneHundredMegabytesOfNoise() {
  std::string bytes = Header(65535);
  bytes.resize(100 << 20);
  // A fixed seed gives the same noise on every run, so a failure can be repeated.
  std::mt19937_64 generator(11);
  // Starting at 5 leaves the header intact. The bytes after it do not divide by 8, so the last 3
  // keep the zeros that resize put there.
  for (std::size_t i = 5; i + 8 <= bytes.size(); i += 8) {
    const std::uint64_t word = generator();
    std::memcpy(bytes.data() + i, &word, sizeof word);
  }
  return bytes;
}

class HugeCardfile : public ::testing::TestWithParam<HugeCase> {};

TEST_P(HugeCardfile, EndsInTimeWithMemoryInProportionToTheFiles) {
  const HugeCase& c = GetParam();
  TempFolder folder;
  // The bytes are a temporary, freed at the end of this statement, so the test does not hold a
  // second 100 MB while the child runs.
  const fs::path cardfile = folder.Write("huge.crd", c.bytes());
  const fs::path output = folder.path() / "huge.pandrel";
  std::vector<std::string> args = c.options;
  args.push_back(cardfile.string());

  const Finished finished = RunLimited(args, folder.path());

  // A killed child has no meaningful exit code or output, so the test ends here.
  ASSERT_TRUE(finished.in_time) << "still running after three minutes";
  EXPECT_EQ(ExitCode(finished), c.exit_code) << finished.err;
  EXPECT_EQ(HiddenFiles(folder.path()), std::vector<std::string>{});
  std::size_t written = 0;
  if (c.exit_code == 0) {
    written = fs::file_size(output);
    // Whole records only. A run that saves no card passes too, as 0 % 332 is 0.
    EXPECT_EQ(written % 332, 0u);
  } else {
    EXPECT_FALSE(fs::exists(output));
    EXPECT_NE(finished.err, "");
  }
  if (kSanitized) return;
  // What the command may hold: the Cardfile and 64 MB, whatever the records and questions.
  const std::size_t input = fs::file_size(cardfile);
  // The bound follows the input, not the output: 4 MB of runs answered with yes may use 68 MB,
  // while the 1,048,574 records they produce come to over 330 MB. Collecting the records before
  // writing them would fail here.
  EXPECT_LE(finished.peak_bytes, input + (64 << 20))
      << "peak of " << (finished.peak_bytes >> 20) << " MB for " << (input >> 20) << " MB in, "
      << (written >> 20) << " MB out";
}

// The same contents appear with and without -m, because manual import has to finish with exit code
// 0 on files that the automatic import must refuse.
INSTANTIATE_TEST_SUITE_P(
    Files, HugeCardfile,
    ::testing::Values(
        HugeCase{"run_on_index", RunOnIndex, {}, 1},
        HugeCase{"run_on_index_manual_json", RunOnIndex, {"-m", "--json"}, 0},
        HugeCase{"count_beyond_a_small_file",
                 [] { return Header(65535) + std::string(1000, 'n'); },
                 {"-m"},
                 0},
        HugeCase{"hundred_megabyte_text", OneHundredMegabyteText, {}, 1},
        HugeCase{"hundred_megabyte_text_manual", OneHundredMegabyteText, {"-m"}, 0},
        HugeCase{"hundred_megabytes_of_noise", OneHundredMegabytesOfNoise, {}, 1},
        HugeCase{"hundred_megabytes_of_noise_manual", OneHundredMegabytesOfNoise, {"-m"}, 0},
        HugeCase{"hundred_megabytes_of_questions", OneHundredMegabytesOfQuestions, {"-m"}, 0},
        HugeCase{"hundred_megabytes_of_questions_json",
                 OneHundredMegabytesOfQuestions,
                 {"-m", "--json"},
                 0},
        // A million records of 332 bytes: 330 MB written as they come, not kept.
        HugeCase{"a_million_runs_taken",
                 [] { return OneHundredMegabytesOfQuestions().substr(0, 4 << 20); },
                 {"-m", "-a", "yes"},
                 0}),
    RowName());

// ---------------------------------------------------------------------------------------------

// 1,000 cards: 332,000 bytes of records to write.
std::string ThousandCards() {
  // The output has to be well over the 64 KB that DiskFull allows: 65,536 bytes hold 197 records,
  // so writing fails about a fifth of the way through.
  CardfileBuilder builder;
  for (int i = 1; i <= 1000; ++i)
    builder.Card("Card " + std::to_string(i), "text number " + std::to_string(i));
  return builder.Build();
}

// Two ways to run out of room that the system reports as different errors: a limit on the size of
// one file, and a file system with no space left.
enum class Full { FileSizeLimit, SmallFileSystem };

struct FullCase {
  const char* name;
  Full way;
  bool existing_output;  // replaced with --force, so it must survive whole
};

class DiskFull : public ::testing::TestWithParam<FullCase> {};

TEST_P(DiskFull, NamesTheOutputAndWhyAndLeavesNothingBehind) {
  const FullCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("cards.crd", ThousandCards());
  const fs::path out = folder.path() / "out";
  fs::create_directory(out);
  // Declared after `folder`, so it is destroyed first, while the folder it was mounted in still
  // exists.
  std::optional<SmallFileSystem> small;
  if (c.way == Full::SmallFileSystem) {
    small.emplace(out, 64 * 1024);
    // Mounting depends on the rights of whoever runs the tests, so a refusal skips the case.
    if (!small->mounted()) GTEST_SKIP() << "cannot mount a small file system: " << small->error();
  }
  const fs::path output = out / "cards.pandrel";
  std::vector<std::string> args{"-o", output.string(), cardfile.string()};
  // The old output is written after the mount, because a file put there earlier would be hidden
  // beneath the mounted file system.
  if (c.existing_output) {
    folder.Write("out/cards.pandrel", "precious");
    args.emplace_back("--force");
  }
  std::optional<rlim_t> limit;
  if (c.way == Full::FileSizeLimit) limit = 64 * 1024;

  // The error text is captured in the outer folder, not in `out`, so it can still be written when
  // the small file system is full.
  const Finished finished = RunLimited(args, folder.path(), limit);

  // Under the size limit this also shows that SIGXFSZ did not end the command, since ExitCode
  // would then give -1.
  EXPECT_EQ(ExitCode(finished), 1);
  const char* reason = c.way == Full::FileSizeLimit ? "File too large" : "No space left on device";
  EXPECT_EQ(finished.err, "crd2pandrel: " + cardfile.string() + ": cannot write " +
                              output.string() + ": " + reason + "\n");
  if (c.existing_output) {
    // The old file survives a failed --force, so it may be replaced only after the new one has
    // been written in full.
    EXPECT_EQ(ReadFile(output), "precious");
  } else {
    EXPECT_FALSE(fs::exists(output));
  }
  EXPECT_EQ(HiddenFiles(out), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Ways, DiskFull,
    ::testing::Values(FullCase{"file_size_limit", Full::FileSizeLimit, false},
                      FullCase{"file_size_limit_replacing", Full::FileSizeLimit, true},
                      FullCase{"small_file_system", Full::SmallFileSystem, false},
                      FullCase{"small_file_system_replacing", Full::SmallFileSystem, true}),
    RowName());

// ---------------------------------------------------------------------------------------------

struct KillCase {
  const char* name;
  bool while_writing;    // else during the import, before any file is made
  bool existing_output;  // replaced with --force
};

class Killed : public ::testing::TestWithParam<KillCase> {};

// SIGKILL cannot be caught: the temporary file may stay behind, hidden, but the output's name
// only ever holds what was there before or the whole new file.
TEST_P(Killed, NeverLeavesAPartialOutputUnderItsName) {
  const KillCase& c = GetParam();
  TempFolder folder;
  const fs::path cardfile = folder.Write("big.crd", BigCardfile());
  // The uninterrupted result is made in a folder of its own, out of sight of the watch and of the
  // checks for hidden files in `out`.
  TempFolder reference;
  ASSERT_EQ(
      RunInProcess({"-o", (reference.path() / "whole").string(), cardfile.string()}).exit_code, 0);
  const std::string whole = ReadFile(reference.path() / "whole");
  const fs::path out = folder.path() / "out";
  const fs::path output = out / "big.pandrel";
  std::vector<std::string> args{"-o", output.string(), cardfile.string()};
  if (c.existing_output) args.emplace_back("--force");
  // An empty string stands for no output file, here and in `after`, so one comparison covers the
  // cases with and without an earlier file.
  const std::string before = c.existing_output ? "precious" : "";

  // The moment cannot be forced from outside; try until the kill lands in it.
  bool landed = false;
  // The delay is halved on each attempt, 40, 20, 10, 5, 2, 1 and then 0 ms, so a kill that came
  // too late for the import comes earlier next time. The writing cases wait for the hidden file
  // instead.
  auto delay = std::chrono::milliseconds(40);
  for (int attempt = 1; attempt <= 10 && !landed; ++attempt) {
    SCOPED_TRACE("attempt " + std::to_string(attempt));
    // A killed run may leave its temporary file behind, which would be mistaken for one of the
    // next attempt, so each attempt starts with an empty folder.
    fs::remove_all(out);
    fs::create_directory(out);
    if (c.existing_output) folder.Write("out/big.pandrel", before);
    FolderWatch watch(out);
    ChildProcess child(args);
    bool in_time = true;
    if (c.while_writing) {
      in_time = watch.WaitForHiddenFile(child.pid());
    } else {
      std::this_thread::sleep_for(delay);
      delay /= 2;
      // A hidden file means that writing has already begun, too late for a kill meant for the
      // import.
      in_time = HiddenFiles(out).empty();
    }
    ::kill(child.pid(), SIGKILL);
    const int status = child.Wait();

    const std::string after = fs::exists(output) ? ReadFile(output) : "";
    // Checked on every attempt, whether or not the kill came at the intended moment.
    EXPECT_TRUE(after == before || after == whole)
        << "output of " << after.size() << " bytes after the kill";
    for (const std::string& hidden : HiddenFiles(out)) {
      // rfind with position 0 looks only at the start of the name, so this is a prefix test.
      EXPECT_EQ(hidden.rfind(".big.pandrel.", 0), 0u) << "only the command's own temporary file";
    }
    // A child that finished first was not ended by a signal, and one killed after the new file
    // took its name leaves `whole`. Neither shows an interruption, so the loop tries again.
    landed = in_time && WIFSIGNALED(status) && after == before;
  }
  // Without this, ten kills that all came too late would pass as a success.
  EXPECT_TRUE(landed) << "the kill never came in the middle of the run";
}

INSTANTIATE_TEST_SUITE_P(Moments, Killed,
                         ::testing::Values(KillCase{"during_the_import", false, false},
                                           KillCase{"during_the_import_replacing", false, true},
                                           KillCase{"while_writing", true, false},
                                           KillCase{"while_replacing", true, true}),
                         RowName());

}  // namespace
}  // namespace pandrel::testing
