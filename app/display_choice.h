#pragma once

// Which of Qt's platforms the windows are shown on, chosen before QApplication exists: Qt ends
// the process with an abort and a page of advice when the platform it picks cannot reach its
// display, where a user deserves one line and exit status 1.

#include <optional>
#include <string>
#include <vector>

namespace app {

// What the environment and Qt's own options ask for.
struct DisplayRequest {
  std::string platform;         // -platform, else QT_QPA_PLATFORM; empty when neither is given
  std::string x_display;        // -display, else DISPLAY
  std::string wayland;          // WAYLAND_DISPLAY
  std::string runtime_dir;      // XDG_RUNTIME_DIR, where a relative Wayland display's socket lies
  bool wayland_socket = false;  // WAYLAND_SOCKET: a connection the compositor handed over
  bool wayland_plugin = true;   // Qt's Wayland platform (qt6-wayland) is installed
};

struct DisplayChoice {
  std::string platform;  // the platform to give Qt; empty: the request's own platform as it is
  std::string error;     // set when no display can be reached: the one line to show
};

// An X display on a window manager's desktop keeps every window where its design places it,
// with the title bar it was designed with; native Wayland lets the compositor place windows and
// Qt draw its own title bars. So X (XWayland on a Wayland desktop) comes first wherever DISPLAY
// reaches a server, and native Wayland is the fallback. A platform asked for by name is taken
// as it is, once its display answers.
DisplayChoice ChooseDisplay(const DisplayRequest& request);

// Whether an X server answers on `display` (as DISPLAY names it) and lets this user in.
bool XDisplayAnswers(const std::string& display);
// Whether a Wayland compositor listens on `display` (a name in `runtime_dir`, or a path).
bool WaylandDisplayAnswers(const std::string& display, const std::string& runtime_dir);

// The request of this process: its environment, and Qt's -platform and -display among `args`.
DisplayRequest RequestOf(const std::vector<std::string>& args);

}  // namespace app
