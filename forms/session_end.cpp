#include "forms/session_end.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <cerrno>
#include <stdexcept>

namespace forms {
namespace {

constexpr int kSessionEndSignals[] = {SIGTERM, SIGINT, SIGHUP};

// The handler may only write to a pipe; the event loop reads the signal numbers from its other
// end.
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

}  // namespace

SessionEndSignals::SessionEndSignals(std::function<void(int)> ended) : ended_(std::move(ended)) {
  if (g_pipe[0] >= 0) throw std::logic_error("SessionEndSignals: one instance at a time");
  if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    throw std::runtime_error("SessionEndSignals: no pipe for the signals");
  }
  notifier_ = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { Arrived(); });
  SetHandler(&OnSessionEndSignal);
}

SessionEndSignals::~SessionEndSignals() {
  SetHandler(SIG_DFL);
  delete notifier_;
  ::close(g_pipe[0]);
  ::close(g_pipe[1]);
  g_pipe[0] = g_pipe[1] = -1;
}

void SessionEndSignals::Arrived() {
  unsigned char byte = 0;
  while (::read(g_pipe[0], &byte, 1) == 1) ended_(byte);
}

}  // namespace forms
