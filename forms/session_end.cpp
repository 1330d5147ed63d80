#include "forms/session_end.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QMetaObject>
#include <cerrno>
#include <stdexcept>

namespace forms {
namespace {

constexpr int kSessionEndSignals[] = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT,
                                      SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// The handler may only write to a pipe; the watching thread reads the signal numbers from its
// other end. A zero byte, which no signal sends, tells the thread to stop.
int g_pipe[2] = {-1, -1};

extern "C" void OnSessionEndSignal(int signal_number) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(signal_number);
  // A full pipe already holds a signal to act on; this one may go.
  [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
  errno = saved_errno;
}

// A signal that was ignored when the program started (as `nohup` ignores SIGHUP) stays ignored.
void SetHandler(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (const int signal_number : kSessionEndSignals) {
    struct sigaction before {};
    ::sigaction(signal_number, nullptr, &before);
    if (before.sa_handler != SIG_IGN) ::sigaction(signal_number, &action, nullptr);
  }
}

// The signals go to the handler on another thread, never to the watcher, which is then free to
// read them at once.
sigset_t SessionEndSet() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kSessionEndSignals) sigaddset(&set, signal_number);
  return set;
}

void RemoveIfLeft(const std::filesystem::path& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return;
  if (S_ISREG(status.st_mode)) {
    ::unlink(path.c_str());
  } else if (S_ISDIR(status.st_mode)) {
    ::rmdir(path.c_str());
  }
}

}  // namespace

SessionEndSignals::SessionEndSignals(std::function<void(int)> ended,
                                     std::chrono::milliseconds grace)
    : ended_(std::move(ended)), grace_(grace) {
  if (g_pipe[0] >= 0) throw std::logic_error("SessionEndSignals: one instance at a time");
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("SessionEndSignals: no pipe for the signals");
  }
  const sigset_t ending = SessionEndSet();
  sigset_t before;
  ::pthread_sigmask(SIG_BLOCK, &ending, &before);  // the new thread starts with them blocked
  watcher_ = std::thread([this] { Watch(); });
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  SetHandler(&OnSessionEndSignal);
}

SessionEndSignals::~SessionEndSignals() {
  SetHandler(SIG_DFL);
  const unsigned char stop = 0;
  while (::write(g_pipe[1], &stop, 1) != 1 && errno == EINTR) {
  }
  watcher_.join();
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndSignals::LeaveNothingAt(std::vector<std::filesystem::path> paths) {
  const std::lock_guard<std::mutex> lock(paths_mutex_);
  paths_ = std::move(paths);
}

void SessionEndSignals::Watch() {
  using Clock = std::chrono::steady_clock;
  int ending_signal = 0;
  Clock::time_point deadline;
  for (;;) {
    int timeout_ms = -1;
    if (ending_signal != 0) {
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) EndNow(ending_signal);
      timeout_ms = static_cast<int>(left);
    }
    pollfd readable{g_pipe[0], POLLIN, 0};
    if (::poll(&readable, 1, timeout_ms) <= 0) continue;
    unsigned char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
      if (byte == 0) return;
      if (ending_signal != 0) continue;  // the session ends once
      ending_signal = byte;
      deadline = Clock::now() + grace_;
      QMetaObject::invokeMethod(
          this, [this, signal_number = ending_signal] { ended_(signal_number); },
          Qt::QueuedConnection);
    }
  }
}

void SessionEndSignals::EndNow(int signal_number) {
  {
    const std::lock_guard<std::mutex> lock(paths_mutex_);
    for (const std::filesystem::path& path : paths_) RemoveIfLeft(path);
  }
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal_number);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace forms
