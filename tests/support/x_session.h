#pragma once

// A real X server for the tests of the real program: Xvfb on a display number it picks itself,
// the session's own bus and runtime folder, the openbox window manager on it, the program started
// in it, driven through XTest (xdotool) and checked against grabs of the root window (xwd). Every
// process is started here and ended by its own id.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "session_bus.h"

namespace pandrel::screen {

// How long a test waits for what the program, the X server or the window manager does in a
// moment: long, since on a busy machine of two cores that moment may take many seconds, and a
// slow machine must only take longer. A wait ends as soon as what it waits for is there.
inline constexpr std::chrono::seconds kPatience{60};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
};

// Twips of a window's client area as pixels on screen: 15 twips a pixel at 96 dpi.
Rect TwipsRect(int left, int top, int width, int height);

// A grab of the screen or part of it, 0xRRGGBB per pixel.
struct Picture {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;

  bool operator==(const Picture&) const = default;
  Picture Cut(const Rect& rect) const;
  // The same picture with `rect` painted black, for a part that changes by itself.
  Picture Without(const Rect& rect) const;
  // Pixels that differ from `other` (of the same size).
  int DifferingPixels(const Picture& other) const;
  bool SaveAsPpm(const std::filesystem::path& path) const;
};

// A mapped top-level window as the X server shows it: its client area on the root window, and
// with the window manager's frame around it.
struct Window {
  std::string id;
  Rect client;
  Rect outer;
};

// The first line that a child started with `fd` as its end of a pipe writes there, without its
// line break: how Xvfb and dbus-daemon say they take clients. Empty when none came within
// `timeout` or the pipe closed first. Closes `fd`.
std::string FirstLine(int fd, std::chrono::milliseconds timeout);

// A child process, ended (SIGTERM, then SIGKILL) with its own process id when this goes.
class Child {
 public:
  Child() = default;
  // Starts `argv` with `env` ("NAME=value" set, a bare "NAME" unset) applied to this process's
  // environment, in `folder` if given; the child dies with the test. `keep_fd` stays open in the
  // child; `quiet` drops its stderr; with a `log`, its stdout and stderr go to the end of it.
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
        const std::filesystem::path& folder = {}, int keep_fd = -1, bool quiet = false,
        const std::filesystem::path& log = {});
  ~Child();
  Child(Child&& other) noexcept;
  Child& operator=(Child&& other) noexcept;

  pid_t pid() const { return pid_; }
  // Whether it still runs; once it has ended, its exit status (or 128 + signal).
  bool Running();
  std::optional<int> ExitStatus();
  // The raw wait status once it has ended, waiting up to `timeout` for that.
  std::optional<int> WaitStatus(std::chrono::milliseconds timeout);
  bool Signal(int signal_number) const;
  void End();

 private:
  pid_t pid_ = -1;
  std::optional<int> wait_status_;
};

class XSession {
 public:
  // Starts Xvfb (1024 x 768, 24 bits), a session bus and openbox. Empty `error` means it runs.
  XSession();
  ~XSession();
  XSession(const XSession&) = delete;
  XSession& operator=(const XSession&) = delete;

  const std::string& error() const { return error_; }
  const std::string& display() const { return display_; }
  // The display, the session bus and the runtime folder, in the form Child takes.
  std::vector<std::string> Environment() const;

  // Runs an X client to its end (xdotool, xrefresh, xwd...) in the tools' locale, its standard
  // output returned.
  std::string Run(const std::vector<std::string>& argv) const;
  // Starts a program in this session, on its display and bus and with its runtime folder, unless
  // `env` says otherwise.
  Child Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::filesystem::path& folder, const std::filesystem::path& log = {}) const;

  Picture Grab() const;
  // The screen once it has stopped changing (but inside `moving`), within `timeout`.
  Picture StillScreen(const std::vector<Rect>& moving = {},
                      std::chrono::milliseconds timeout = kPatience) const;
  // Whether the screen came to show what `shows` looks for, grabbed until it does.
  bool WaitForScreen(const std::function<bool(const Picture&)>& shows,
                     std::chrono::milliseconds timeout = kPatience) const;
  // Makes every window repaint itself, as another window over them all would.
  void ForceRepaint() const;

  // The mapped top-level window whose title is `title` exactly, once it shows (or nothing).
  std::optional<Window> WaitForWindow(const std::string& title,
                                      std::chrono::milliseconds timeout = kPatience) const;
  bool WaitUntilGone(const std::string& title, std::chrono::milliseconds timeout = kPatience) const;
  std::optional<Window> FindWindow(const std::string& title) const;
  // The title of the window that has the keyboard focus.
  std::string FocusedTitle() const;
  // Whether the window titled `title` came to have the keyboard focus.
  bool WaitForFocus(const std::string& title, std::chrono::milliseconds timeout = kPatience) const;
  // The window titled `title` once it shows, with the keyboard focus given to it, as a user's
  // click would: keys sent before a window has the focus go elsewhere.
  std::optional<Window> Focus(const std::string& title,
                              std::chrono::milliseconds timeout = kPatience) const;

  void Click(int x, int y) const;
  void MovePointer(int x, int y) const;
  void Key(const std::string& keys) const;
  void Type(const std::string& text) const;

 private:
  // Xvfb on `display`: the number it says once it takes clients, or empty where it ended (the
  // number is someone else's) or, with `error_` set, could not start at all.
  std::string StartServer(int display);
  bool ManagesWindows(std::chrono::steady_clock::time_point deadline) const;

  std::string error_;
  std::string lock_file_;
  std::string display_;
  Child server_;
  SessionBus bus_;
  Child window_manager_;
};

}  // namespace pandrel::screen
