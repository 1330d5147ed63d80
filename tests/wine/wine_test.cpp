// crd2pandrel.exe under Wine gives what the Linux build gives: the same exit statuses and the
// same bytes, with the standard streams in binary, nothing left behind by an interrupted run,
// and paths shown as Windows users type them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "bad_inputs.h"
#include "cardfile_builder.h"
#include "example_cardfiles.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;

constexpr auto kLongestRun = std::chrono::seconds(120);

struct Outcome {
  int status = -1;  // the exit status; 128 + N for a signal N, -1 when it never ended
  std::string out;
  std::string err;
};

int StatusOf(int wait_status) {
  if (WIFEXITED(wait_status)) return WEXITSTATUS(wait_status);
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return -1;
}

// Waits for the child, ended by SIGKILL once kLongestRun has passed.
int WaitFor(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + kLongestRun;
  for (;;) {
    int wait_status = 0;
    const pid_t done = ::waitpid(child, &wait_status, WNOHANG);
    if (done == child) return StatusOf(wait_status);
    if (done < 0) return -1;
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(child, SIGKILL);
      ::waitpid(child, &wait_status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

[[noreturn]] void Exec(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& arg : argv) pointers.push_back(const_cast<char*>(arg.c_str()));
  pointers.push_back(nullptr);
  ::execvp(pointers[0], pointers.data());
  ::_exit(127);
}

Outcome RunOnceIn(const fs::path& folder, const std::vector<std::string>& argv, const fs::path& in);

// Now and then Wine 8 cannot start a process: it ends with 1 before the program runs, with
// this error of its own (about once in 3,000 starts on a busy machine; the tier lets Wine's
// errors of that kind through, and none other).
constexpr std::string_view kWineCouldNotStart = "wine: failed to map the shared user data";

// `argv` in `folder`, standard input from `in` (or the null device), the output captured. A run
// that Wine could not start is tried again, twice at most.
Outcome RunIn(const fs::path& folder, const std::vector<std::string>& argv,
              const fs::path& in = {}) {
  Outcome run = RunOnceIn(folder, argv, in);
  for (int retry = 0; retry < 2 && argv.front() == "wine" && run.status == 1 && run.out.empty() &&
                      run.err.find(kWineCouldNotStart) != std::string::npos;
       ++retry) {
    run = RunOnceIn(folder, argv, in);
  }
  return run;
}

Outcome RunOnceIn(const fs::path& folder, const std::vector<std::string>& argv,
                  const fs::path& in) {
  const TempFolder capture;
  const fs::path out_file = capture.path() / "out";
  const fs::path err_file = capture.path() / "err";
  const pid_t child = ::fork();
  if (child == 0) {
    const int input = ::open(in.empty() ? "/dev/null" : in.c_str(), O_RDONLY);
    const int output = ::open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int error = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (input < 0 || output < 0 || error < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::dup2(input, 0);
    ::dup2(output, 1);
    ::dup2(error, 2);
    Exec(argv);
  }
  Outcome run;
  run.status = WaitFor(child);
  run.out = ReadFile(out_file);
  run.err = ReadFile(err_file);
  return run;
}

// `argv` on a terminal of its own, which Wine makes the console of the Windows programs it
// starts: only there can one of them send a console event to another. What the terminal
// showed goes into `shown`.
int RunOnTerminal(const fs::path& folder, const std::vector<std::string>& argv,
                  std::string* shown = nullptr) {
  int terminal = -1;
  const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    Exec(argv);
  }
  if (child < 0) return -1;
  // Drained, so that the child never waits on a full terminal.
  std::string output;
  std::thread drain([terminal, &output] {
    char chunk[4096];
    for (ssize_t got = 0; (got = ::read(terminal, chunk, sizeof chunk)) > 0;) {
      output.append(chunk, static_cast<std::size_t>(got));
    }
  });
  const int status = WaitFor(child);
  drain.join();  // the terminal ends with the last process that holds it
  ::close(terminal);
  if (shown != nullptr) *shown = output;
  return status;
}

// A terminal's text without its control sequences and carriage returns.
std::string PlainText(std::string_view terminal) {
  std::string text;
  for (std::size_t i = 0; i < terminal.size(); ++i) {
    if (terminal[i] == '\x1b' && i + 1 < terminal.size() && terminal[i + 1] == '[') {
      i += 2;
      while (i < terminal.size() && (terminal[i] < 0x40 || terminal[i] > 0x7E)) ++i;
      continue;
    }
    if (terminal[i] != '\r') text += terminal[i];
  }
  return text;
}

std::vector<std::string> Linux(std::vector<std::string> args) {
  args.insert(args.begin(), CRD2PANDREL_PATH);
  return args;
}

std::vector<std::string> Windows(std::vector<std::string> args) {
  args.insert(args.begin(), {"wine", CRD2PANDREL_EXE});
  return args;
}

std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

void Put(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

// Every test of the tier needs the exe and a Wine that starts; the first test of the run has
// made the prefix and said whether it could.
class WineTier : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("WINEPREFIX", WINE_PREFIX, 1);
    ::setenv("WINEDEBUG", "-all,err+virtual", 1);  // says why Wine could not start a run
    ::setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
  }

  void SetUp() override {
    if (std::string(CRD2PANDREL_EXE).empty()) {
      GTEST_SKIP() << "no MinGW-w64 to build crd2pandrel.exe (Debian package "
                      "g++-mingw-w64-x86-64-posix)";
    }
    std::ifstream status_file(WINE_STATUS);
    std::string status;
    std::getline(status_file, status);
    if (status != "ready") {
      GTEST_SKIP() << (status.empty() ? "the Wine prefix was not made (Debian package wine)"
                                      : status);
    }
  }
};

// A fixture under a name every file system takes, as a test name too, converted one way.
struct Conversion {
  std::string name;
  std::function<void(const fs::path&)> put;
  std::vector<std::string> options;
  std::string typed;  // standard input: the manual import's answers
};

std::string TestName(std::string_view name) {
  std::string shown(name);
  std::replace_if(
      shown.begin(), shown.end(),
      [](char c) { return std::isalnum(static_cast<unsigned char>(c)) == 0; }, '_');
  return shown;
}

// Every fixture by every import: the automatic one, the structure import, and the manual one
// with its questions answered by --answer and typed on standard input.
std::vector<Conversion> EveryConversion() {
  std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> inputs;
  for (const ExampleCardfile& example : ExampleCardfiles()) {
    const std::string bytes = example.bytes;
    inputs.emplace_back("example_" + TestName(example.name),
                        [bytes](const fs::path& path) { Put(path, bytes); });
  }
  for (const BadInput& bad : BadInputs()) inputs.emplace_back("bad_" + TestName(bad.name), bad.put);
  const std::vector<Conversion> modes = {
      {"automatic", {}, {}, ""},
      {"structure", {}, {"--structure"}, ""},
      {"manual_answered", {}, {"--manual", "--answer", "no"}, ""},
      {"manual_typed", {}, {"--manual"}, "y\nn\nc\ny\n"}};
  std::vector<Conversion> conversions;
  for (const auto& [name, put] : inputs) {
    for (const Conversion& mode : modes) {
      conversions.push_back({name + "_" + mode.name, put, mode.options, mode.typed});
    }
  }
  return conversions;
}

class EveryInputConverts : public WineTier, public ::testing::WithParamInterface<Conversion> {};

// Side by side in two folders, so that whatever either leaves behind shows.
TEST_P(EveryInputConverts, AsOnLinux) {
  const TempFolder lin;
  const TempFolder win;
  const TempFolder typed;
  const Conversion& conversion = GetParam();
  conversion.put(lin.path() / "cards.crd");
  conversion.put(win.path() / "cards.crd");
  const fs::path answers = typed.Write("answers", conversion.typed);
  std::vector<std::string> args = conversion.options;
  args.emplace_back("cards.crd");

  const Outcome linux_run = RunIn(lin.path(), Linux(args), answers);
  const Outcome windows_run = RunIn(win.path(), Windows(args), answers);

  EXPECT_EQ(windows_run.status, linux_run.status) << windows_run.err << "\n" << linux_run.err;
  EXPECT_EQ(windows_run.out, linux_run.out);
  EXPECT_EQ(Names(win.path()), Names(lin.path()));
  if (fs::exists(lin.path() / "cards.pandrel")) {
    EXPECT_EQ(ReadFile(win.path() / "cards.pandrel"), ReadFile(lin.path() / "cards.pandrel"));
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, EveryInputConverts, ::testing::ValuesIn(EveryConversion()),
                         RowName());

struct Report {
  const char* name;
  std::vector<std::string> args;  // of a folder holding cards.crd and its cards.pandrel
  bool reads_records;
};

class EveryReport : public WineTier, public ::testing::WithParamInterface<Report> {};

TEST_P(EveryReport, ReadsAsOnLinuxForEveryExample) {
  for (const ExampleCardfile& example : ExampleCardfiles()) {
    if (!example.is_cardfile) continue;
    SCOPED_TRACE(example.name);
    const TempFolder folder;
    Put(folder.path() / "cards.crd", example.bytes);
    // By the structure where the automatic import cannot read it.
    if (RunIn(folder.path(), Linux({"cards.crd"})).status != 0) {
      RunIn(folder.path(), Linux({"--structure", "cards.crd"}));
    }
    // A Cardfile that no import reads leaves no records to read back; --check still reads it.
    if (GetParam().reads_records && !fs::exists(folder.path() / "cards.pandrel")) continue;

    const Outcome linux_run = RunIn(folder.path(), Linux(GetParam().args));
    const Outcome windows_run = RunIn(folder.path(), Windows(GetParam().args));

    EXPECT_EQ(windows_run.status, linux_run.status) << windows_run.err;
    EXPECT_EQ(windows_run.out, linux_run.out);
    EXPECT_EQ(windows_run.err, linux_run.err);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Reports, EveryReport,
    ::testing::Values(
        Report{"check", {"--check", "cards.crd"}, false},
        Report{"check_json", {"--check", "--json", "cards.crd"}, false},
        Report{"dump", {"--dump", "cards.pandrel"}, true},
        Report{"dump_json", {"--json", "--dump", "cards.pandrel"}, true},
        Report{"dump_cyrillic", {"--codepage", "1251", "--dump", "cards.pandrel"}, true}),
    RowName());

// Bytes that a stream in text mode would change: line ends both ways and Ctrl+Z, which ends a
// text-mode read.
std::string TextModeHazards() {
  CardfileBuilder cards;
  for (int i = 0; i < 700; ++i) {
    cards.Card("Card\r\n" + std::to_string(i), "line\nline\r\nend\x1a after");
  }
  return cards.Build();
}

// The temporary files of crd2pandrel.exe in Wine's %TEMP%, where `-o -` gathers its records.
std::set<std::string> WindowsTemporaries() {
  const passwd* user = ::getpwuid(::getuid());
  const fs::path temp = fs::path(WINE_PREFIX) / "drive_c" / "users" /
                        (user != nullptr ? user->pw_name : "root") / "Temp";
  std::set<std::string> names;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(temp, error)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(".crd2pandrel.")) names.insert(name);
  }
  return names;
}

TEST_F(WineTier, StandardStreamsCarryTheRecordsAsTheyAre) {
  const TempFolder folder;
  const fs::path cardfile = folder.path() / "cards.crd";
  Put(cardfile, TextModeHazards());

  const Outcome linux_run = RunIn(folder.path(), Linux({"--structure", "-o", "-", "-"}), cardfile);
  const Outcome windows_run =
      RunIn(folder.path(), Windows({"--structure", "-o", "-", "-"}), cardfile);

  ASSERT_EQ(linux_run.status, 0) << linux_run.err;
  EXPECT_EQ(windows_run.status, 0) << windows_run.err;
  EXPECT_EQ(windows_run.out.size(), linux_run.out.size());
  EXPECT_TRUE(windows_run.out == linux_run.out);
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"cards.crd"});
  EXPECT_EQ(WindowsTemporaries(), std::set<std::string>{});
}

TEST_F(WineTier, ExtractIsRefusedBeforeAnythingIsMade) {
  const TempFolder folder;
  Put(folder.path() / "cards.crd", CardfileBuilder().Card("A", "text").Build());

  const Outcome refused = RunIn(folder.path(), Windows({"--extract", "kept", "cards.crd"}));

  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("this Windows build of crd2pandrel cannot extract"), std::string::npos)
      << refused.err;
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"cards.crd"}) << "no folder left behind";
}

TEST_F(WineTier, AnExistingTargetIsKeptUnlessForced) {
  const TempFolder folder;
  Put(folder.path() / "cards.crd", CardfileBuilder().Card("A", "text").Build());
  Put(folder.path() / "cards.pandrel", "kept");

  const Outcome refused = RunIn(folder.path(), Windows({"cards.crd"}));

  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("cards.pandrel already exists (--force replaces it)"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(ReadFile(folder.path() / "cards.pandrel"), "kept");

  const Outcome forced = RunIn(folder.path(), Windows({"--force", "cards.crd"}));
  const Outcome linux_run = RunIn(folder.path(), Linux({"-o", "-", "cards.crd"}));

  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadFile(folder.path() / "cards.pandrel"), linux_run.out);
  EXPECT_EQ(Names(folder.path()), (std::set<std::string>{"cards.crd", "cards.pandrel"}));
}

// Ctrl+C once the temporary file exists, while the records are being written: the status is
// the one Linux's shell reports for SIGINT.
TEST_F(WineTier, CtrlCLeavesNothingBehind) {
  const TempFolder folder;
  CardfileBuilder cards;
  for (int i = 0; i < 30000; ++i) cards.Card("Card " + std::to_string(i), std::string(200, 'x'));
  Put(folder.path() / "cards.crd", cards.Build());
  std::string windows_folder = "Z:" + folder.path().string();
  std::replace(windows_folder.begin(), windows_folder.end(), '/', '\\');

  const int status = RunOnTerminal(folder.path(), {"wine", SEND_CONSOLE_EVENT_EXE, windows_folder,
                                                   CRD2PANDREL_EXE, "cards.crd"});

  ASSERT_NE(status, 200) << "the conversion ended before its temporary file was seen";
  EXPECT_EQ(status, 130);
  EXPECT_EQ(Names(folder.path()), std::set<std::string>{"cards.crd"});
}

TEST_F(WineTier, NamesAreShownAsWindowsUsersTypeThem) {
  const TempFolder lin;
  const TempFolder win;
  for (const fs::path& folder : {lin.path(), win.path()}) {
    fs::create_directory(folder / "Ünïcödé Кар");
    Put(folder / "Ünïcödé Кар" / "адреса.crd",
        CardfileBuilder().Card("Адамс", "text").Card("Ÿ", "more").Build());
  }

  const Outcome linux_run = RunIn(lin.path(), Linux({"Ünïcödé Кар/адреса.crd"}));
  const Outcome windows_run = RunIn(win.path(), Windows({"Ünïcödé Кар\\адреса.crd"}));

  ASSERT_EQ(linux_run.status, 0) << linux_run.err;
  std::string linux_shown = linux_run.out;
  std::replace(linux_shown.begin(), linux_shown.end(), '/', '\\');
  EXPECT_EQ(windows_run.status, 0) << windows_run.err;
  EXPECT_EQ(windows_run.out, linux_shown);
  EXPECT_EQ(Names(win.path() / "Ünïcödé Кар"),
            (std::set<std::string>{"адреса.crd", "адреса.pandrel"}));
  EXPECT_EQ(ReadFile(win.path() / "Ünïcödé Кар" / "адреса.pandrel"),
            ReadFile(lin.path() / "Ünïcödé Кар" / "адреса.pandrel"));

  // A console is given characters, whatever its code page.
  fs::remove(win.path() / "Ünïcödé Кар" / "адреса.pandrel");
  std::string shown;
  ASSERT_EQ(RunOnTerminal(win.path(), Windows({"Ünïcödé Кар\\адреса.crd"}), &shown), 0) << shown;
  EXPECT_NE(PlainText(shown).find(linux_shown), std::string::npos) << shown;

  const Outcome missing = RunIn(win.path(), Windows({"C:\\Cards\\addresses.crd"}));

  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "crd2pandrel: C:\\Cards\\addresses.crd: No such file or directory\n");
}

}  // namespace
}  // namespace pandrel::testing
