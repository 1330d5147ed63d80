#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace forms {

// The session ended from outside: SIGTERM (a shutdown, kill), SIGINT (Ctrl+C in the terminal that
// started the program) and SIGHUP (that terminal or the login session closed). While an instance
// lives, each of them calls `ended` with its number from the event loop, where windows may be
// unloaded, instead of ending the process on the spot. One instance at a time.
class SessionEndSignals final : public QObject {
  Q_OBJECT

 public:
  explicit SessionEndSignals(std::function<void(int signal_number)> ended);
  ~SessionEndSignals() override;  // the signals' default actions come back
  SessionEndSignals(const SessionEndSignals&) = delete;
  SessionEndSignals& operator=(const SessionEndSignals&) = delete;

 private:
  void Arrived();

  std::function<void(int)> ended_;
  QSocketNotifier* notifier_ = nullptr;
};

}  // namespace forms
