/*
 * Starts a headless weston, waits until it is usable, and then reads its windows by parsing the
 * text of weston-debug's scene graph. The constructor goes through the stages in order (socket,
 * desktop background, XWayland's display, session bus) and leaves the first failure in error_
 * instead of throwing. Programs started on the session get their settings from Environment(),
 * which grows as those stages fill in the display and the bus address. The waits for windows poll,
 * running weston-debug afresh for each look.
 */
#include "wayland_session.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace pandrel::screen {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Connects rather than looking for the file, since a socket file can exist with nobody listening.
// A path that does not fit sun_path with its closing zero counts as no answer.
bool Answers(const fs::path& socket_path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = socket_path.string();
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool answers =
      ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answers;
}

// A file that cannot be opened reads as empty, so callers may poll a log that weston has yet to
// create.
std::string Slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path != nullptr ? path : "");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (::access((fs::path(folder) / program).c_str(), X_OK) == 0) return true;
  }
  return false;
}

// "(107, 316) -> (535, 618)" as a rectangle.
std::optional<Rect> Span(const std::string& line) {
  // The scene graph gives two corners, a Rect a corner and a size: the example above becomes x
  // 107, y 316, width 428, height 302.
  int left = 0, top = 0, right = 0, bottom = 0;
  const std::size_t open = line.find('(');
  if (open == std::string::npos ||
      std::sscanf(line.c_str() + open, "(%d, %d) -> (%d, %d)", &left, &top, &right, &bottom) != 4) {
    return std::nullopt;
  }
  return Rect{left, top, right - left, bottom - top};
}

// weston binds XWayland's sockets in /tmp/.X11-unix itself, and makes no folder for them: on a
// machine where no X server ever ran, it is made here as an X server makes it, open to every
// user's sockets and sticky.
std::string MakeXSocketFolder() {
  const fs::path folder = "/tmp/.X11-unix";
  std::error_code error;
  // True only when the folder was made just now, so an existing one keeps its permissions. They
  // are set in a second step because the umask would trim those given at creation.
  if (fs::create_directory(folder, error)) {
    fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit, fs::perm_options::replace,
                    error);
    if (error) return "cannot open " + folder.string() + " to every user: " + error.message();
  } else if (!fs::is_directory(folder)) {
    return "cannot make " + folder.string() + " for XWayland's sockets: " + error.message();
  }
  return {};
}

}  // namespace

// One deadline of kPatience covers the waits for the socket, the background and XWayland together;
// the bus is started after them with a wait of its own.
WaylandSession::WaylandSession(X x) {
  if (x == X::WithXWayland) {
    if (!OnPath("Xwayland")) {
      error_ = "Xwayland is not installed (Debian package xwayland)";
      return;
    }
    error_ = MakeXSocketFolder();
    if (!error_.empty()) return;
  }
  const fs::path log = runtime() / "weston.log";
  std::vector<std::string> argv{"weston",
                                "--backend=headless-backend.so",
                                "--use-pixman",
                                "--socket=" + socket_,
                                "--width=1024",
                                "--height=768",
                                "--idle-time=0",
                                "--debug",
                                "--log=" + log.string()};
  if (x == X::WithXWayland) argv.emplace_back("--xwayland");
  // The bare names unset the host's displays and bus, so that weston and what it starts cannot
  // reach the desktop the tests run on.
  compositor_ = Child(argv,
                      {"XDG_RUNTIME_DIR=" + runtime().string(), "WAYLAND_DISPLAY", "DISPLAY",
                       "WAYLAND_SOCKET", "DBUS_SESSION_BUS_ADDRESS"},
                      {}, -1, true);
  const auto deadline = Clock::now() + kPatience;
  while (!Answers(runtime() / socket_) && Clock::now() < deadline) {
    if (!compositor_.Running()) {
      error_ = compositor_.ExitStatus() == 127 ? "weston is not installed (Debian package weston)"
                                               : "weston did not start: " + Slurp(log);
      return;
    }
    std::this_thread::sleep_for(20ms);
  }
  // The desktop shell maps windows once it has put up the output's background.
  while (Clock::now() < deadline) {
    // Running out of time here is not an error in itself; the checks below decide whether the
    // session is usable.
    if (Run({"weston-debug", "scene-graph"}).find("background for output") != std::string::npos)
      break;
    std::this_thread::sleep_for(50ms);
  }
  if (x == X::WithXWayland) {
    constexpr std::string_view kListening = "xserver listening on display ";
    while (x_display_.empty() && Clock::now() < deadline) {
      const std::string said = Slurp(log);
      // The rest of the line is the display: "xserver listening on display :1" gives ":1", ready
      // to follow "DISPLAY=".
      if (const std::size_t at = said.find(kListening); at != std::string::npos) {
        const std::size_t start = at + kListening.size();
        x_display_ = said.substr(start, said.find_first_of("\r\n", start) - start);
      }
      std::this_thread::sleep_for(20ms);
    }
  }
  // Asked again because the first loop also ends at the deadline, with weston running but not
  // answering.
  if (!Answers(runtime() / socket_)) {
    error_ = "weston did not start: " + Slurp(log);
    return;
  }
  if (x == X::WithXWayland && x_display_.empty()) {
    error_ = "weston started no XWayland: " + Slurp(log);
    return;
  }
  // The bus starts once the desktop is up, which is what the services it starts are told.
  error_ = bus_.Start(Environment());
}

const fs::path& WaylandSession::runtime() const {
  return bus_.runtime();
}

// Ended before the members go, as weston's socket and log lie in the runtime folder that bus_
// owns.
WaylandSession::~WaylandSession() {
  compositor_.End();
}

// WAYLAND_DISPLAY is a bare name that clients look up in XDG_RUNTIME_DIR, so the two belong
// together. WAYLAND_SOCKET is unset because libwayland would prefer it to WAYLAND_DISPLAY.
std::vector<std::string> WaylandSession::Environment() const {
  std::vector<std::string> env = bus_.Environment();
  env.insert(env.end(), {"WAYLAND_DISPLAY=" + socket_,
                         x_display_.empty() ? std::string("DISPLAY") : "DISPLAY=" + x_display_,
                         "WAYLAND_SOCKET"});
  return env;
}

Child WaylandSession::Start(const std::vector<std::string>& argv,
                            const std::vector<std::string>& env, const fs::path& folder,
                            const fs::path& log) const {
  std::vector<std::string> all = Environment();
  // The caller's settings come last, so they can override or unset the session's own, such as a
  // bare "DISPLAY".
  all.insert(all.end(), env.begin(), env.end());
  return Child(argv, all, folder, -1, false, log);
}

std::string WaylandSession::Run(const std::vector<std::string>& argv) const {
  const testing::TempFolder folder;
  const fs::path out = folder.path() / "out";
  const std::vector<std::string> env = InToolLocale(Environment());
  // The output file is passed as the log, which Exec applies after `quiet`, so standard error
  // lands in it too. A program that cannot be run yields an empty string here, where XSession::Run
  // throws. A client still running after kPatience is ended on return, with what it wrote so far
  // returned.
  Child client(argv, env, {}, -1, true, out);
  client.WaitStatus(kPatience);
  return Slurp(out);
}

// Reads line by line: a title line opens a new entry, and the position and opaque lines after it
// fill in the latest entry. Such lines before the first title are ignored.
std::vector<Toplevel> WaylandSession::Toplevels() const {
  std::vector<Toplevel> found;
  std::stringstream graph(Run({"weston-debug", "scene-graph"}));
  constexpr std::string_view kWindow = "top-level window '";
  for (std::string line; std::getline(graph, line);) {
    if (const std::size_t at = line.find(kWindow); at != std::string::npos) {
      const std::size_t start = at + kWindow.size();
      // The last quote on the line, so an apostrophe within a title stays part of it. If the
      // opening quote is the only one, `end` falls before `start` and the line is skipped.
      const std::size_t end = line.rfind('\'');
      if (end == std::string::npos || end < start) continue;
      found.push_back({line.substr(start, end - start),
                       line.find("role xdg_toplevel") != std::string::npos,
                       {},
                       std::nullopt});
    } else if (!found.empty() && line.find("position: ") != std::string::npos) {
      // A position that does not parse leaves the surface as it was, zero-sized at first, which
      // WaitForToplevel takes as not yet placed.
      if (const auto span = Span(line)) found.back().surface = *span;
    } else if (!found.empty() && line.find("[opaque: ") != std::string::npos) {
      found.back().opaque = Span(line);
    }
  }
  return found;
}

std::optional<Toplevel> WaylandSession::WaitForToplevel(const std::string& title,
                                                        std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  do {
    for (const Toplevel& window : Toplevels()) {
      // A window can be listed before it has a size; waiting for a width means the caller gets
      // usable coordinates.
      if (window.title == title && window.surface.width > 0) return window;
    }
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

bool WaylandSession::WaitUntilGone(const std::string& title,
                                   std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  // Looks once before checking the clock, so a zero timeout still gives one look. Unlike
  // WaitForToplevel, a window without a size counts as present here.
  do {
    bool shown = false;
    for (const Toplevel& window : Toplevels()) shown = shown || window.title == title;
    if (!shown) return true;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return false;
}

}  // namespace pandrel::screen
