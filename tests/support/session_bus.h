#pragma once

// What a desktop session gives every program in it besides a display: a runtime folder
// (XDG_RUNTIME_DIR) and a D-Bus session bus listening in it. Qt's platform themes, its
// accessibility, the AT-SPI bus and gio look for the bus as they start; without one of the
// session's own they would reach the host's, or have libdbus try to autolaunch one (and leak on
// the way when it cannot). The bus is dbus-daemon, ended by its own process id.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cardfile_builder.h"

namespace pandrel::screen {

class Child;

// Applies settings in the form Child takes ("NAME=value" sets, a bare "NAME" unsets) to this
// process's environment.
void ApplyEnvironment(const std::vector<std::string>& settings);

// `env` and what a test needs to read a tool's output as the test expects it, whatever the user's
// locale: the tool's messages untranslated, UTF-8 in and out.
std::vector<std::string> InToolLocale(std::vector<std::string> env = {});

class SessionBus {
 public:
  // Makes the runtime folder (mode 0700); Start() starts the bus in it.
  SessionBus();
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  // Starts dbus-daemon with `env` added for the services it starts (the session's display, as a
  // desktop session hands it on); empty when the bus answers, else why not.
  std::string Start(const std::vector<std::string>& env = {});

  const std::filesystem::path& runtime() const { return runtime_.path(); }
  // "XDG_RUNTIME_DIR=...", "DBUS_SESSION_BUS_ADDRESS=..." (once started) and no AT-SPI bus from
  // outside the session, in the form Child takes.
  std::vector<std::string> Environment() const;

 private:
  testing::TempFolder runtime_;
  std::string address_;
  std::unique_ptr<Child> daemon_;
};

}  // namespace pandrel::screen
