#pragma once

#include <QObject>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace forms {

// The session ended from outside: SIGTERM (a shutdown, kill), SIGINT (Ctrl+C in the terminal that
// started the program), SIGHUP (that terminal or the login session closed), and the other
// signals whose default ends a program: SIGQUIT, SIGPIPE, SIGALRM, SIGUSR1 and SIGUSR2. While an
// instance lives, the first of them calls `ended` with its number from the event loop, where
// windows may be unloaded, instead of ending the process on the spot.
//
// An event loop blocked in a system call never gets there. So when the process has not ended
// `grace` after the signal, a thread of its own removes what it was told to leave nothing of and
// ends the process as the signal would have. One instance at a time.
class SessionEndSignals final : public QObject {
  Q_OBJECT

 public:
  explicit SessionEndSignals(std::function<void(int signal_number)> ended,
                             std::chrono::milliseconds grace = std::chrono::seconds(2));
  ~SessionEndSignals() override;  // the signals' default actions come back
  SessionEndSignals(const SessionEndSignals&) = delete;
  SessionEndSignals& operator=(const SessionEndSignals&) = delete;

  // What an ending that cannot wait for the event loop removes, in this order: ordinary files
  // are deleted, folders only when empty, anything else is left alone.
  void LeaveNothingAt(std::vector<std::filesystem::path> paths);

 private:
  void Watch();
  [[noreturn]] void EndNow(int signal_number);

  std::function<void(int)> ended_;
  const std::chrono::milliseconds grace_;
  std::mutex paths_mutex_;
  std::vector<std::filesystem::path> paths_;
  std::thread watcher_;
};

}  // namespace forms
