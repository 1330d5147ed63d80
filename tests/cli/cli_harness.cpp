/*
 * Runs the command for the tests in two ways, by calling cli::RunCommand on string streams and by
 * spawning the built binary with its output captured in files, and gives both back as a
 * CommandResult. ImportTheWindowsWay takes the library's own import path through a scratch file,
 * so its bytes serve as the expected ones. For a spawned child the order matters: construct it,
 * Wait, then read Out and Err, since before its end the files may be incomplete. FolderWatch must
 * be set up before the child starts, or it can miss the file it waits for.
 */
#include "cli_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>
#include <stdexcept>

#include "cardfile_builder.h"
#include "crd2pandrel/command.h"
#include "pandrel/card_record.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/import_passes.h"
#include "pandrel/record_stores.h"

#ifndef CRD2PANDREL_PATH
#error "CRD2PANDREL_PATH must name the built crd2pandrel binary"
#endif

namespace pandrel::testing {
namespace {

// Takes the place of the windows in an import: it ignores the events and gives every doubtful run
// the same answer, so no user is needed.
class FixedAnswerView final : public ImportEvents, public RunJudge, public ImportPulse {
 public:
  explicit FixedAnswerView(Answer answer) : answer_(answer) {}
  void TitleListed(std::string_view) override {}
  void RecordWritten(RecordPart, std::int64_t) override {}
  void TextTaken(std::int64_t, std::string_view) override {}
  void ProgressMoved(std::int64_t, std::int64_t) override {}
  void Pulse() override {}
  Answer JudgeRun(const DoubtfulRun&) override { return answer_; }

 private:
  Answer answer_;
};

std::filesystem::path NewCaptureFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "crd2pandrel-capture-XXXXXX").string();
  // mkdtemp writes the folder's real name over the XXXXXX, so pattern holds the path only after
  // this call.
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder");
  return pattern;
}

}  // namespace

CommandResult RunInProcess(const std::vector<std::string>& args, const std::string& in,
                           bool in_is_terminal) {
  std::vector<const char*> argv{"crd2pandrel"};
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  // argv ends in a null pointer as main's does, and argc leaves it out: two arguments give four
  // entries and an argc of 3.
  argv.push_back(nullptr);
  std::istringstream input(in);
  std::ostringstream out;
  std::ostringstream err;
  const cli::CommandStreams streams{input, out, err, in_is_terminal};
  CommandResult result;
  result.exit_code = cli::RunCommand(static_cast<int>(argv.size() - 1), argv.data(), streams);
  result.out = out.str();
  result.err = err.str();
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& args, const std::string& in)
    : capture_(NewCaptureFolder()) {
  const std::string stdout_file = (capture_ / "out").string();
  const std::string stderr_file = (capture_ / "err").string();
  // A pipe, not the file itself, so that the command sees a stream like `echo y |` gives it.
  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  // The child must not keep the write end: while it holds one itself, its standard input never
  // ends.
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_file.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<char*> argv{const_cast<char*>(CRD2PANDREL_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const int spawned =
      ::posix_spawn(&pid_, CRD2PANDREL_PATH, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    throw std::runtime_error("cannot start " CRD2PANDREL_PATH);
  }
  // Small inputs fit the pipe's buffer; the child may have gone before reading them.
  const ::sighandler_t previous = ::signal(SIGPIPE, SIG_IGN);
  // With SIGPIPE ignored, writing to a child that has gone returns -1 instead of ending the test
  // process.
  if (!in.empty() && ::write(fds[1], in.data(), in.size()) < 0) {
    // The child has gone already; what it made of that shows in its status.
  }
  ::signal(SIGPIPE, previous);
  ::close(fds[1]);
}

ChildProcess::~ChildProcess() {
  // A pid_ of -1 passed to kill would signal every process this user may signal. Wait after the
  // kill leaves no zombie.
  if (!waited_ && pid_ > 0) {
    ::kill(pid_, SIGKILL);
    Wait();
  }
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(capture_, ignored);
}

// Call it once: it reaps the child, and waited_ then tells the destructor not to kill a pid that
// may belong to another process by now. A signal that interrupts waitpid only repeats it.
int ChildProcess::Wait() {
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  waited_ = true;
  return status;
}

std::string ChildProcess::Out() const {
  return ReadFile(capture_ / "out");
}
std::string ChildProcess::Err() const {
  return ReadFile(capture_ / "err");
}

CommandResult RunBinary(const std::vector<std::string>& args, const std::string& in) {
  ChildProcess child(args, in);
  const int status = child.Wait();
  CommandResult result;
  // A death by signal is given as a shell gives it: SIGKILL, 9, becomes 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  result.out = child.Out();
  result.err = child.Err();
  return result;
}

WindowsImport ImportTheWindowsWay(const std::filesystem::path& cardfile, cli::ImportMode mode,
                                  Answer answer) {
  TempFolder folder;
  ScratchRecordFile scratch(folder.path() / "pandrel.tmp");
  FixedAnswerView view(answer);
  ImportContext context(scratch, view);
  WindowsImport result;
  if (mode == cli::ImportMode::Automatic) {
    result.succeeded = ImportFile(cardfile, ImportMode::Automatic, context).succeeded;
  } else if (mode == cli::ImportMode::Structure) {
    result.succeeded = ImportFile(cardfile, ImportMode::Structure, context).succeeded;
  } else {
    // The manual import has no failure to report here, so its result is dropped and it counts as
    // succeeded.
    ImportFile(cardfile, ImportMode::Manual, context);
    result.succeeded = true;
  }
  if (!result.succeeded) return result;
  std::error_code missing;
  // No record written leaves no scratch file: an empty card record file.
  if (std::filesystem::exists(scratch.path(), missing)) result.bytes = ReadFile(scratch.path());
  return result;
}

FolderWatch::FolderWatch(const std::filesystem::path& folder)
    : fd_(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
  if (fd_ < 0 || ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE) < 0) {
    if (fd_ >= 0) ::close(fd_);
    throw std::runtime_error("inotify failed");
  }
}

FolderWatch::~FolderWatch() {
  ::close(fd_);
}

bool FolderWatch::WaitForHiddenFile(pid_t child) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{fd_, POLLIN, 0};
    // Waits 5 milliseconds at most, so that the child's end is looked for in each round even when
    // no file is made.
    if (::poll(&ready, 1, 5) > 0) {
      alignas(inotify_event) char buffer[4096];
      const ssize_t got = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0 && event->name[0] == '.') return true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    // WNOWAIT leaves the child to be reaped by ChildProcess::Wait. info starts zeroed, so si_pid
    // stays 0 while the child still runs.
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child) {
      return false;
    }
  }
  return false;
}

std::vector<nlohmann::json> JsonLines(const std::string& text) {
  std::vector<nlohmann::json> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
  return lines;
}

}  // namespace pandrel::testing
