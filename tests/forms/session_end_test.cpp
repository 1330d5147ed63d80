#include "forms/session_end.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "table_rows.h"

namespace forms {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct SignalCase {
  const char* name;
  int signal_number;
};

// Forked, so that the child removes the files of this very test.
class SessionEndWhileBlocked : public ::testing::TestWithParam<SignalCase> {
 protected:
  SessionEndWhileBlocked() { GTEST_FLAG_SET(death_test_style, "fast"); }
};

// The event loop never runs again: the thread blocks in a read that no one answers. The signal
// must still end the process, as the signal, with what it was told to remove removed and what
// is not its to remove left.
[[noreturn]] void BlockUntilEnded(int signal_number, const fs::path& scratch, const fs::path& fifo,
                                  const fs::path& folder) {
  bool called_back = false;
  SessionEndSignals session_end([&called_back](int) { called_back = true; }, 200ms);
  session_end.LeaveNothingAt({scratch, fifo, folder, folder.parent_path()});
  alarm(20);  // ends the child if the signal is never acted on
  // Meant to come once the read below blocks; a signal that comes before it is acted on by the
  // same grace, so a slow start changes nothing.
  std::thread([signal_number] {
    std::this_thread::sleep_for(50ms);
    ::kill(::getpid(), signal_number);
  }).detach();
  int never[2];
  if (::pipe(never) != 0) ::_exit(3);
  char byte = 0;
  [[maybe_unused]] const ssize_t got = ::read(never[0], &byte, 1);
  ::_exit(called_back ? 4 : 5);
}

TEST_P(SessionEndWhileBlocked, EndsTheProcessAsTheSignalAndRemovesItsFiles) {
  const int signal_number = GetParam().signal_number;
  const QTemporaryDir temporary;
  const fs::path base = temporary.path().toStdString();
  const fs::path folder = base / "private";
  const fs::path scratch = folder / "pandrel.tmp";
  const fs::path fifo = base / "not-a-file.tmp";
  fs::create_directory(folder);
  std::ofstream(scratch) << "records";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  EXPECT_EXIT(BlockUntilEnded(signal_number, scratch, fifo, folder),
              ::testing::KilledBySignal(signal_number), "");
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_FALSE(fs::exists(folder)) << "an emptied folder goes";
  EXPECT_TRUE(fs::is_fifo(fifo)) << "only ordinary files are removed";
  EXPECT_TRUE(fs::exists(base)) << "a folder that is not empty stays";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SessionEndWhileBlocked,
    ::testing::Values(SignalCase{"sigterm", SIGTERM}, SignalCase{"sigint", SIGINT},
                      SignalCase{"sighup", SIGHUP}, SignalCase{"sigquit", SIGQUIT},
                      SignalCase{"sigpipe", SIGPIPE}, SignalCase{"sigalrm", SIGALRM},
                      SignalCase{"sigusr1", SIGUSR1}, SignalCase{"sigusr2", SIGUSR2}),
    RowName());

// With an event loop that runs, the signal is told to it, once, and nothing is ended on the spot.
TEST(SessionEndSignalsTest, AnEventLoopThatRunsIsToldOnceAndInTime) {
  std::vector<int> told;
  {
    SessionEndSignals session_end([&told](int signal_number) { told.push_back(signal_number); },
                                  10s);
    ::raise(SIGUSR1);
    ::raise(SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (told.empty() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    QCoreApplication::processEvents();
  }
  EXPECT_EQ(told, std::vector<int>{SIGUSR1});
}

}  // namespace
}  // namespace forms
