#include "crd2pandrel/interrupt.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>

#include "pandrel/file_moves.h"

namespace pandrel::cli {
namespace {

constexpr int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Read by the handler, so fixed storage and a flag: nothing the handler touches may allocate.
char g_temporary[PATH_MAX + 1];
volatile std::sig_atomic_t g_temporary_armed = 0;
sigset_t g_mask_before_write;

sigset_t HandledSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kHandledSignals) sigaddset(&set, signal_number);
  return set;
}

extern "C" void OnInterrupt(int signal_number) {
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

// Called by WriteFileAtomically right after the temporary file exists and before anything is
// written into it. The signals were blocked since before its creation, so no interrupt can fall
// between the file appearing and the handler knowing its name.
void RememberTemporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < sizeof g_temporary) {
    std::memcpy(g_temporary, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_temporary_armed = 1;
  }
  ::pthread_sigmask(SIG_SETMASK, &g_mask_before_write, nullptr);
}

void ForgetTemporary() {
  const sigset_t handled = HandledSignals();
  ::pthread_sigmask(SIG_BLOCK, &handled, nullptr);
  g_temporary_armed = 0;
  ::pthread_sigmask(SIG_SETMASK, &g_mask_before_write, nullptr);
}

}  // namespace

void InstallInterruptHandlers() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  for (const int signal_number : kHandledSignals) sigaddset(&action.sa_mask, signal_number);
  for (const int signal_number : kHandledSignals) ::sigaction(signal_number, &action, nullptr);
}

void WriteOutputFile(const std::filesystem::path& target, std::string_view bytes, bool replace) {
  const sigset_t handled = HandledSignals();
  ::pthread_sigmask(SIG_BLOCK, &handled, &g_mask_before_write);
  try {
    WriteFileAtomically(target, bytes, replace, &RememberTemporary);
  } catch (...) {
    ForgetTemporary();
    throw;
  }
  ForgetTemporary();
}

}  // namespace pandrel::cli
