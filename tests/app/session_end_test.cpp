// The real pandrel-import on an X server of its own, ended from outside as a logout, a shutdown
// or Ctrl+C would end it: whatever it was doing, no scratch file may be left behind.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cardfile_builder.h"
#include "import_manager_screen.h"
#include "table_rows.h"
#include "x_session.h"

#ifndef PANDREL_IMPORT_PATH
#error "PANDREL_IMPORT_PATH must name the built pandrel-import binary"
#endif

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct EndCase {
  const char* name;
  int signal_number;
  bool during_import;         // else after it, with the result not saved
  bool without_home = false;  // so the scratch file goes to a private folder
};

class SessionEnd : public ::testing::TestWithParam<EndCase> {
 protected:
  std::string Log() const { return ReadFile(folder_.path() / "program.log"); }

  TempFolder folder_;
  screen::XSession x_;
  screen::Child program_;
};

TEST_P(SessionEnd, UnloadsEveryWindowSoThatNoScratchFileIsLeft) {
  const EndCase& row = GetParam();
  if (!x_.error().empty()) {
    // A machine without a display server may skip; CI, which has scripts/setup's, may not.
    if (std::getenv("CI") != nullptr) FAIL() << "no X server: " << x_.error();
    GTEST_SKIP() << "no X server: " << x_.error();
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

  program_ = x_.Start({PANDREL_IMPORT_PATH},
                      {"HOME=" + (row.without_home ? folder_.path() / "gone" : home).string(),
                       "XDG_DATA_HOME=" + (home / "data").string(), "XDG_RUNTIME_DIR",
                       "TMPDIR=" + temporary.string(), "QT_QPA_PLATFORM"},
                      cards, folder_.path() / "program.log");

  // As a user would: from the directory list to the file list, Down selects the only file,
  // Select; then Import, which has the focus in the import manager.
  ASSERT_TRUE(x_.Focus("Select *.crd File to Import")) << Log();
  x_.Run({"xdotool", "key", "--delay", "20", "Tab", "Tab", "Down", "Tab", "space"});
  const std::optional<screen::Window> manager = x_.Focus("Pandrel Import Manager");
  ASSERT_TRUE(manager) << Log();
  x_.Run({"xdotool", "key", "space"});

  // Without a home the scratch file lies in a private folder, which the import manager's load
  // makes.
  const auto deadline = Clock::now() + screen::kPatience;
  const auto scratch_file = [&]() -> fs::path {
    if (!row.without_home) return home / "pandrel.tmp";
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary)) {
      if (entry.path().filename().string().starts_with("pandrel-")) {
        return entry.path() / "pandrel.tmp";
      }
    }
    return {};
  };
  fs::path scratch = scratch_file();
  while ((scratch.empty() || !fs::exists(scratch)) && Clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    scratch = scratch_file();
  }
  ASSERT_TRUE(!scratch.empty() && fs::exists(scratch)) << "the import did not start\n" << Log();
  const auto full_size = static_cast<std::uintmax_t>(count) * 332;
  if (row.during_import) {
    std::error_code ignored;
    EXPECT_LT(fs::file_size(scratch, ignored), full_size) << "the import was over already";
  } else {
    // Over with the texts' pass and the final display: Save as blinks.
    ASSERT_TRUE(screen::WaitUntilImported(x_, *manager)) << "the import did not end\n" << Log();
    EXPECT_EQ(fs::file_size(scratch), full_size);
  }

  ASSERT_TRUE(program_.Signal(row.signal_number));
  const std::optional<int> status = program_.WaitStatus(screen::kPatience);
  ASSERT_TRUE(status.has_value()) << "still running a minute after the signal";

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
                                           EndCase{"sigterm_without_home", SIGTERM, false, true},
                                           EndCase{"sigquit_after_import", SIGQUIT, false},
                                           EndCase{"sigusr1_after_import", SIGUSR1, false},
                                           EndCase{"sigpipe_after_import", SIGPIPE, false},
                                           EndCase{"sigalrm_during_import", SIGALRM, true}),
                         RowName());

// A program whose event loop is blocked in a system call still ends by the signal. Here the
// scratch file is a named pipe that nobody reads, which an import that opens it for writing
// waits on; an import that refuses it leaves the loop free, and the signal must end it as well.
TEST(SessionEndWhileBlocked, ASignalEndsTheProgramWhateverItWaitsOn) {
  screen::XSession x;
  if (!x.error().empty()) {
    if (std::getenv("CI") != nullptr) FAIL() << "no X server: " << x.error();
    GTEST_SKIP() << "no X server: " << x.error();
  }
  const TempFolder folder;
  const fs::path home = folder.path() / "home";
  const fs::path cards = folder.path() / "cards";
  fs::create_directories(home);
  fs::create_directories(cards);
  std::ofstream(cards / "cards.crd", std::ios::binary) << CardfileBuilder().Card("A", "b").Build();
  const fs::path scratch = home / "pandrel.tmp";
  ASSERT_EQ(::mkfifo(scratch.c_str(), 0600), 0);
  const fs::path log = folder.path() / "program.log";
  screen::Child program = x.Start(
      {PANDREL_IMPORT_PATH},
      {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(), "QT_QPA_PLATFORM"},
      cards, log);
  ASSERT_TRUE(x.Focus("Select *.crd File to Import")) << ReadFile(log);
  x.Run({"xdotool", "key", "--delay", "20", "Tab", "Tab", "Down", "Tab", "space"});
  ASSERT_TRUE(x.Focus("Pandrel Import Manager")) << ReadFile(log);
  x.Run({"xdotool", "key", "space"});
  // The import has reached the pipe: it waits in the kernel for a reader or for room, or it
  // refused the pipe and says so in a message box.
  const fs::path waits_in = "/proc/" + std::to_string(program.pid()) + "/wchan";
  const auto reached = [&] {
    const std::string waits = ReadFile(waits_in);
    return waits.find("pipe") != std::string::npos || waits.find("partner") != std::string::npos ||
           x.FindWindow("Pandrel Import").has_value();
  };
  const auto deadline = Clock::now() + screen::kPatience;
  while (!reached() && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(reached()) << "the import did not reach the pipe\n" << ReadFile(log);

  const auto sent = Clock::now();
  ASSERT_TRUE(program.Signal(SIGTERM));
  const std::optional<int> status = program.WaitStatus(screen::kPatience);
  ASSERT_TRUE(status.has_value()) << "still running a minute after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
  EXPECT_LT(Clock::now() - sent, 10s);
  EXPECT_TRUE(fs::is_fifo(scratch))
      << "what is not an ordinary file is not the program's to remove";
}

}  // namespace
}  // namespace pandrel::testing
