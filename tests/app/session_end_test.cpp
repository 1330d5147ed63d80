// The real pandrel-import on an X server of its own, ended from outside as a logout, a shutdown
// or Ctrl+C would end it: whatever it was doing, no scratch file may be left behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cardfile_builder.h"

#ifndef PANDREL_IMPORT_PATH
#error "PANDREL_IMPORT_PATH must name the built pandrel-import binary"
#endif

namespace pandrel::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Starts `args` in `folder` with the environment changed as given (an empty value unsets), its
// output into `log`, and returns its process id.
pid_t Spawn(const std::vector<std::string>& args, const fs::path& folder,
            const std::vector<std::pair<std::string, std::string>>& environment,
            const fs::path& log, int keep_fd = -1) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  // The child: only what is safe after fork in a program with threads, up to exec.
  if (::chdir(folder.c_str()) != 0) ::_exit(126);
  for (const auto& [name, value] : environment) {
    if (value.empty()) {
      ::unsetenv(name.c_str());
    } else {
      ::setenv(name.c_str(), value.c_str(), 1);
    }
  }
  const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (out >= 0) {
    ::dup2(out, STDOUT_FILENO);
    ::dup2(out, STDERR_FILENO);
  }
  const int null = ::open("/dev/null", O_RDONLY);
  if (null >= 0) ::dup2(null, STDIN_FILENO);
  if (keep_fd >= 0) ::fcntl(keep_fd, F_SETFD, 0);
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  ::execvp(argv[0], argv.data());
  ::_exit(127);
}

// Waits for the process to end, at most `timeout`; its wait status, or none when it still runs.
std::optional<int> WaitFor(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) return status;
    if (Clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

void EndProcess(pid_t pid) {
  if (pid <= 0) return;
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// An Xvfb that took a free display number by itself, ended with the test.
class XServer {
 public:
  explicit XServer(const fs::path& log) {
    int display_pipe[2];
    if (::pipe2(display_pipe, O_CLOEXEC) != 0) return;
    pid_ = Spawn({"Xvfb", "-displayfd", std::to_string(display_pipe[1]), "-screen", "0",
                  "1280x1024x24", "-nolisten", "tcp"},
                 fs::current_path(), {}, log, display_pipe[1]);
    ::close(display_pipe[1]);
    std::string number;
    pollfd readable{display_pipe[0], POLLIN, 0};
    char c = 0;
    while (::poll(&readable, 1, 10000) == 1 && ::read(display_pipe[0], &c, 1) == 1 && c != '\n') {
      number += c;
    }
    ::close(display_pipe[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      if (!WaitFor(pid_, 5s)) EndProcess(pid_);
    }
  }
  XServer(const XServer&) = delete;
  XServer& operator=(const XServer&) = delete;

  const std::string& display() const { return display_; }  // empty when it did not start

 private:
  pid_t pid_ = -1;
  std::string display_;
};

struct EndCase {
  const char* name;
  int signal_number;
  bool during_import;         // else after it, with the result not saved
  bool without_home = false;  // so the scratch file goes to a private folder
};
void PrintTo(const EndCase& row, std::ostream* out) {
  *out << row.name;
}

class SessionEnd : public ::testing::TestWithParam<EndCase> {
 protected:
  ~SessionEnd() override { EndProcess(program_); }

  // xdotool on the test's display; its standard output.
  std::string Xdotool(const std::string& arguments) {
    const std::string command = "DISPLAY=" + server_.display() + " xdotool " + arguments + " 2>>" +
                                (folder_.path() / "xdotool.log").string();
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
      char buffer[256];
      while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) out += buffer;
      ::pclose(pipe);
    }
    return out;
  }

  // Gives the keyboard to the program's window of this title, once it shows.
  bool Focus(const std::string& title) {
    const auto deadline = Clock::now() + 15s;
    while (Clock::now() < deadline) {
      const std::string ids = Xdotool("search --onlyvisible --name '^" + title + "$'");
      if (!ids.empty()) {
        Xdotool("windowfocus --sync " + ids.substr(0, ids.find('\n')));
        return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  std::string Log() const { return ReadFile(folder_.path() / "program.log"); }

  TempFolder folder_;
  XServer server_{folder_.path() / "xvfb.log"};
  pid_t program_ = -1;
};

TEST_P(SessionEnd, UnloadsEveryWindowSoThatNoScratchFileIsLeft) {
  const EndCase& row = GetParam();
  if (server_.display().empty()) {
    const std::string reason = "Xvfb did not start: " + ReadFile(folder_.path() / "xvfb.log");
    // A machine without a display server may skip; CI, which has scripts/setup's, may not.
    if (std::getenv("CI") != nullptr) FAIL() << reason;
    GTEST_SKIP() << reason;
  }
  const fs::path home = folder_.path() / "home";
  const fs::path cards = folder_.path() / "cards";
  fs::create_directories(home);
  fs::create_directories(cards);
  // An import of 3,000 cards gives 6,000 busy pulses of a millisecond or more: seconds to hit.
  CardfileBuilder builder;
  const int count = row.during_import ? 3000 : 3;
  for (int i = 1; i <= count; ++i) builder.Card("Card " + std::to_string(i), "text");
  const std::string cardfile = builder.Build();
  std::ofstream(cards / "cards.crd", std::ios::binary) << cardfile;
  const fs::path temporary = folder_.path() / "tmp";
  fs::create_directories(temporary);

  program_ = Spawn({PANDREL_IMPORT_PATH}, cards,
                   {{"DISPLAY", server_.display()},
                    {"HOME", (row.without_home ? folder_.path() / "gone" : home).string()},
                    {"XDG_DATA_HOME", (home / "data").string()},
                    {"XDG_RUNTIME_DIR", ""},
                    {"TMPDIR", temporary.string()},
                    {"QT_QPA_PLATFORM", ""}},
                   folder_.path() / "program.log");

  // As a user would: from the directory list to the file list, Down selects the only file,
  // Select; then Import, which has the focus in the import manager.
  ASSERT_TRUE(Focus("Select \\*.crd File to Import")) << Log();
  Xdotool("key --delay 20 Tab Tab Down Tab space");
  ASSERT_TRUE(Focus("Pandrel Import Manager")) << Log();
  Xdotool("key space");

  // Without a home the import manager's load has made the private folder by now.
  fs::path scratch = home / "pandrel.tmp";
  if (row.without_home) {
    std::this_thread::sleep_for(300ms);
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
      if (entry.path().filename().string().starts_with("pandrel-")) {
        scratch = entry.path() / "pandrel.tmp";
      }
    }
  }
  const auto deadline = Clock::now() + 15s;
  while (!fs::exists(scratch) && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  ASSERT_TRUE(fs::exists(scratch)) << "the import did not start\n" << Log();
  const auto full_size = static_cast<std::uintmax_t>(count) * 332;
  if (row.during_import) {
    std::error_code ignored;
    EXPECT_LT(fs::file_size(scratch, ignored), full_size) << "the import was over already";
  } else {
    while (fs::file_size(scratch) < full_size && Clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(300ms);  // the texts' pass, the final display
  }

  ASSERT_EQ(::kill(program_, row.signal_number), 0);
  const std::optional<int> status = WaitFor(program_, 20s);
  ASSERT_TRUE(status.has_value()) << "still running 20 s after the signal";
  program_ = -1;

  // It ended as by the signal, after the windows were unloaded.
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == row.signal_number)
      << "wait status " << *status << "\n"
      << Log();
  EXPECT_FALSE(fs::exists(scratch));
  for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
    EXPECT_FALSE(entry.path().filename().string().starts_with("pandrel-"))
        << "the private folder was left behind: " << entry.path();
  }
  EXPECT_EQ(ReadFile(cards / "cards.crd"), cardfile);
}

INSTANTIATE_TEST_SUITE_P(Signals, SessionEnd,
                         ::testing::Values(EndCase{"sigterm_after_import", SIGTERM, false},
                                           EndCase{"sigint_after_import", SIGINT, false},
                                           EndCase{"sighup_after_import", SIGHUP, false},
                                           EndCase{"sigterm_during_import", SIGTERM, true},
                                           EndCase{"sigterm_without_home", SIGTERM, false, true}),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pandrel::testing
