#include "crd2pandrel/interrupt.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "pandrel/file_error.h"

namespace pandrel::cli {
namespace {

constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// Read by the handler, so fixed storage and a flag: nothing the handler touches may allocate.
char g_temporary[PATH_MAX + 1];
volatile std::sig_atomic_t g_temporary_armed = 0;
sigset_t g_mask_before_output;

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

extern "C" void OnEndingSignal(int signal_number) {
  if (g_temporary_armed != 0) ::unlink(g_temporary);
  // End as the signal itself would, so the parent sees what stopped us.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

void BlockEndingSignals() {
  const sigset_t ending = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &ending, &g_mask_before_output);
}

void RestoreSignals() {
  ::pthread_sigmask(SIG_SETMASK, &g_mask_before_output, nullptr);
}

// Called by PendingFile right after the temporary file exists and before anything is written
// into it. The signals were blocked since before its creation, so no signal can fall between
// the file appearing and the handler knowing its name.
void RememberTemporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < sizeof g_temporary) {
    std::memcpy(g_temporary, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_temporary_armed = 1;
  }
  RestoreSignals();
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_mask = EndingSignals();
  for (const int signal_number : kEndingSignals) {
    struct sigaction before {};
    ::sigaction(signal_number, nullptr, &before);
    // As nohup and the like want it.
    if (before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

GuardedOutput::GuardedOutput(const std::filesystem::path& target) {
  BlockEndingSignals();
  try {
    file_.emplace(target, &RememberTemporary);
  } catch (...) {
    RestoreSignals();
    throw;
  }
}

GuardedOutput::~GuardedOutput() {
  BlockEndingSignals();
  file_.reset();
  g_temporary_armed = 0;
  RestoreSignals();
}

void GuardedOutput::Publish(bool replace) {
  file_->Publish(replace);
}

HeldEndingSignals::HeldEndingSignals() {
  BlockEndingSignals();
}

HeldEndingSignals::~HeldEndingSignals() {
  RestoreSignals();
}

int CreateUnnamedFile(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    throw FileError(folder, ReasonFromErrno(errno));
  }
  // A file system without unnamed files: a name for as long as it takes to remove it, with the
  // signals held off in between.
  std::string pattern = (folder / ".crd2pandrel.XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  BlockEndingSignals();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) ::unlink(name.data());
  RestoreSignals();
  if (fd < 0) throw FileError(folder, ReasonFromErrno(error));
  return fd;
}

}  // namespace pandrel::cli
