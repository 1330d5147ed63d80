#pragma once

// A Wayland desktop for the tests of the real program: weston on its headless backend, with a
// runtime folder, socket and session bus of its own, optionally with XWayland, its windows read
// from weston's scene graph (weston --debug). Any program run on it, the tests' own or a driver
// such as a screen reader's, gets the session through Environment().

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "x_session.h"

namespace pandrel::screen {

// A window as weston shows it: its title, whether it is a native Wayland window (an
// xdg_toplevel) or an X one through XWayland, and where it stands on the output: the whole
// surface with its decorations and shadow, and the part of it that is opaque.
struct Toplevel {
  std::string title;
  bool native = false;
  Rect surface;
  std::optional<Rect> opaque;
};

class WaylandSession {
 public:
  enum class X { Without, WithXWayland };

  explicit WaylandSession(X x);
  ~WaylandSession();
  WaylandSession(const WaylandSession&) = delete;
  WaylandSession& operator=(const WaylandSession&) = delete;

  // Empty when weston (and XWayland, where asked for) runs.
  const std::string& error() const { return error_; }
  // "XDG_RUNTIME_DIR=...", "WAYLAND_DISPLAY=...", the session bus's address and "DISPLAY=:N"
  // with XWayland, else "DISPLAY" (unset), in the form Child takes.
  std::vector<std::string> Environment() const;
  const std::string& x_display() const { return x_display_; }

  Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::filesystem::path& folder, const std::filesystem::path& log = {}) const;
  // Runs a client of the session to its end (weston-debug, or an X client on XWayland) in the
  // tools' locale, its standard output returned.
  std::string Run(const std::vector<std::string>& argv) const;

  std::vector<Toplevel> Toplevels() const;
  std::optional<Toplevel> WaitForToplevel(const std::string& title,
                                          std::chrono::milliseconds timeout = kPatience) const;
  bool WaitUntilGone(const std::string& title, std::chrono::milliseconds timeout = kPatience) const;

 private:
  const std::filesystem::path& runtime() const;

  std::string error_;
  SessionBus bus_;
  std::string socket_ = "wayland-pandrel-test";
  std::string x_display_;
  Child compositor_;
};

}  // namespace pandrel::screen
