/*
 * Runs a private dbus-daemon in a temporary runtime folder and hands out the settings that point
 * programs at it. Start() waits for the daemon's address on a pipe and keeps it; until that
 * succeeds, Environment() unsets the bus address instead of naming one. Settings are applied in
 * list order, so the last entry for a name wins, which is why overrides are appended.
 */
#include "session_bus.h"

#include <stdlib.h>
#include <unistd.h>

#include <utility>

#include "x_session.h"

namespace pandrel::screen {

// Splits at the first '=': "A=b=c" sets A to "b=c", and "A=" sets it empty rather than unsetting
// it.
void ApplyEnvironment(const std::vector<std::string>& settings) {
  for (const std::string& setting : settings) {
    const auto equals = setting.find('=');
    if (equals == std::string::npos) {
      ::unsetenv(setting.c_str());
    } else {
      ::setenv(setting.substr(0, equals).c_str(), setting.substr(equals + 1).c_str(), 1);
    }
  }
}

std::vector<std::string> InToolLocale(std::vector<std::string> env) {
  // LANGUAGE would still pick a translation: gettext heeds it in any locale but plain C.
  env.insert(env.end(), {"LC_ALL=C.UTF-8", "LANGUAGE"});
  return env;
}

SessionBus::SessionBus() {
  std::filesystem::permissions(runtime(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
}

// Defined here because unique_ptr needs Child complete to delete it. daemon_ is declared last, so
// it ends before its runtime folder goes.
SessionBus::~SessionBus() = default;

std::string SessionBus::Start(const std::vector<std::string>& env) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe for dbus-daemon's address";
  std::vector<std::string> all = env;
  all.insert(all.end(), {"XDG_RUNTIME_DIR=" + runtime().string(), "DBUS_SESSION_BUS_ADDRESS",
                         "AT_SPI_BUS_ADDRESS"});
  const std::filesystem::path log = runtime() / "dbus-daemon.log";
  // Where a desktop session's bus listens: the runtime folder's "bus". dbus-daemon writes its
  // address to the pipe once it takes clients.
  daemon_ = std::make_unique<Child>(
      std::vector<std::string>{"dbus-daemon", "--session", "--nofork", "--nosyslog",
                               "--address=unix:path=" + (runtime() / "bus").string(),
                               "--print-address=" + std::to_string(pipe_fds[1])},
      all, std::filesystem::path{}, pipe_fds[1], false, log);
  ::close(pipe_fds[1]);
  // With this process's write end closed, a daemon that dies ends the wait early. FirstLine closes
  // the read end.
  std::string said = FirstLine(pipe_fds[0], kPatience);
  if (said.empty()) {
    // Asked before reset() discards the child; Exec exits with 127 when execvp fails.
    const auto status = daemon_->ExitStatus();
    daemon_.reset();
    if (status == 127) return "needs dbus-daemon (Debian package dbus-daemon)";
    return "dbus-daemon did not start: " +
           (std::filesystem::exists(log) ? testing::ReadFile(log) : std::string());
  }
  address_ = std::move(said);
  return {};
}

std::vector<std::string> SessionBus::Environment() const {
  return {"XDG_RUNTIME_DIR=" + runtime().string(),
          address_.empty() ? std::string("DBUS_SESSION_BUS_ADDRESS")
                           : "DBUS_SESSION_BUS_ADDRESS=" + address_,
          "AT_SPI_BUS_ADDRESS"};
}

}  // namespace pandrel::screen
