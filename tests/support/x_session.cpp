#include "x_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <utility>

namespace pandrel::screen {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// In the child, after fork: its environment, folder and exec. Never returns.
[[noreturn]] void Exec(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                       const std::filesystem::path& folder, int out_fd, int keep_fd, bool quiet,
                       const std::filesystem::path& log) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // a crashed test leaves no X server behind
  ApplyEnvironment(env);
  if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
  const int null = ::open("/dev/null", O_RDWR);
  ::dup2(null, STDIN_FILENO);
  ::dup2(out_fd >= 0 ? out_fd : null, STDOUT_FILENO);
  if (quiet) ::dup2(null, STDERR_FILENO);
  if (!log.empty()) {
    const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (out >= 0) {
      ::dup2(out, STDOUT_FILENO);
      ::dup2(out, STDERR_FILENO);
    }
  }
  for (int fd = 3; fd < 1024; ++fd) {
    if (fd != keep_fd) ::close(fd);
  }
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

// Only a failed fork throws here. A program that cannot be executed still yields a process id and
// shows up later as exit status 127, so the caller has to reap the process to learn of it.
pid_t Fork(const std::vector<std::string>& argv, const std::vector<std::string>& env,
           const std::filesystem::path& folder, int out_fd, int keep_fd, bool quiet = false,
           const std::filesystem::path& log = {}) {
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("cannot start " + argv.front());
  if (pid == 0) Exec(argv, env, folder, out_fd, keep_fd, quiet, log);
  return pid;
}

// Exit code 1 stays 1, while an end by SIGTERM (15) becomes 143.
int StatusOf(int wait_status) {
  return WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
}

// Each byte is widened before its shift, so a high byte of 0x80 or more does not run into the sign
// bit of an int. The bytes 00 00 04 00 give 1024.
std::uint32_t BigEndian32(const unsigned char* bytes) {
  return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
         (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

// The root window as xwd writes it: a header of 32-bit big-endian fields, the colours, then the
// pixels in the server's byte order.
Picture FromXwd(const std::string& data) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(data.data());
  // The highest field read below is number 19, at bytes 76 to 79, so 100 bytes cover them all.
  if (data.size() < 100) throw std::runtime_error("xwd gave no picture");
  const auto field = [bytes](int n) { return BigEndian32(bytes + 4 * n); };
  const std::uint32_t header_size = field(0), width = field(4), height = field(5);
  const std::uint32_t byte_order = field(7), bits_per_pixel = field(11);
  const std::uint32_t bytes_per_line = field(12), colours = field(19);
  // Each colour entry takes 12 bytes: a header of 107 bytes and 256 colours put the first pixel at
  // 107 + 3072 = 3179.
  const std::size_t start = header_size + 12 * std::size_t{colours};
  // Xvfb's 24-bit screen comes with 3 or 4 bytes a pixel, as xwd's header says.
  const std::uint32_t stride = bits_per_pixel / 8;
  // The loops below index without checks and rely on this one: a row must hold all its pixels
  // (1024 of 4 bytes need 4096) and the data must hold all the rows.
  if ((stride != 3 && stride != 4) || std::size_t{width} * stride > bytes_per_line ||
      data.size() < start + std::size_t{bytes_per_line} * height) {
    throw std::runtime_error("xwd gave a picture of " + std::to_string(bits_per_pixel) +
                             " bits a pixel, or a short one");
  }
  Picture picture{static_cast<int>(width), static_cast<int>(height), {}};
  picture.pixels.resize(std::size_t{width} * height);
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows are stepped by the length the header gives, since they may be padded beyond their last
    // pixel.
    const unsigned char* row = bytes + start + std::size_t{bytes_per_line} * y;
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = row + std::size_t{stride} * x;
      // Both orders give 0x112233: least significant byte first from 33 22 11, with any fourth
      // byte after them ignored, and most significant first from the last three bytes, 11 22 33,
      // with any padding before them skipped.
      const std::uint32_t value =
          byte_order == 0 ? (std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0])
                          : (std::uint32_t{p[stride - 3]} << 16 |
                             std::uint32_t{p[stride - 2]} << 8 | p[stride - 1]);
      picture.pixels[std::size_t{width} * y + x] = value;
    }
  }
  return picture;
}

// The value after `label` on its line of xwininfo's report.
std::optional<int> Field(const std::string& report, const std::string& label) {
  // The search is case-sensitive and takes the first match, so "Width:" passes over "Border
  // width:". atoi skips the blanks after the label and accepts a negative position.
  const auto at = report.find(label);
  if (at == std::string::npos) return std::nullopt;
  return std::atoi(report.c_str() + at + label.size());
}

}  // namespace

// Integer division drops part pixels: 1350 and 1755 twips give 90 and 117.
Rect TwipsRect(int left, int top, int width, int height) {
  return {left / 15, top / 15, width / 15, height / 15};
}

// The result has the size of `rect` even where that reaches past the picture; the pixels outside
// are black.
Picture Picture::Cut(const Rect& rect) const {
  Picture part{rect.width, rect.height, {}};
  part.pixels.reserve(static_cast<std::size_t>(rect.width) * static_cast<std::size_t>(rect.height));
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < width && y < height;
      part.pixels.push_back(inside ? pixels[static_cast<std::size_t>(y * width + x)] : 0);
    }
  }
  return part;
}

// The rectangle is clipped to the picture: one starting at x = -10 and 30 wide blackens columns 0
// to 19. The size stays the same, so the result can still be compared with other grabs.
Picture Picture::Without(const Rect& rect) const {
  Picture rest = *this;
  for (int y = std::max(0, rect.y); y < std::min(height, rect.y + rect.height); ++y) {
    for (int x = std::max(0, rect.x); x < std::min(width, rect.x + rect.width); ++x) {
      rest.pixels[static_cast<std::size_t>(y * width + x)] = 0;
    }
  }
  return rest;
}

int Picture::DifferingPixels(const Picture& other) const {
  // Pictures of different sizes count as wholly different, which also keeps the index into `other`
  // in range.
  if (other.width != width || other.height != height) return width * height;
  int count = 0;
  for (std::size_t i = 0; i < pixels.size(); ++i) count += pixels[i] != other.pixels[i];
  return count;
}

// Writes a binary PPM, three bytes a pixel in the order red, green, blue. If the file cannot be
// opened, the writes do nothing and the result is false.
bool Picture::SaveAsPpm(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << "P6\n" << width << ' ' << height << "\n255\n";
  for (const std::uint32_t pixel : pixels) {
    const char rgb[] = {static_cast<char>(pixel >> 16), static_cast<char>(pixel >> 8),
                        static_cast<char>(pixel)};
    out.write(rgb, 3);
  }
  return static_cast<bool>(out);
}

Child::Child(const std::vector<std::string>& argv, const std::vector<std::string>& env,
             const std::filesystem::path& folder, int keep_fd, bool quiet,
             const std::filesystem::path& log)
    : pid_(Fork(argv, env, folder, -1, keep_fd, quiet, log)) {}

Child::~Child() {
  End();
}

// The source is left with process id -1, so its destructor ends nothing and just one object owns
// the process.
Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      wait_status_(std::exchange(other.wait_status_, std::nullopt)) {}

Child& Child::operator=(Child&& other) noexcept {
  // The process held so far is ended before the new one is taken over, which can block for some
  // seconds. Without the self-check, assigning a Child to itself would end its own process.
  if (this != &other) {
    End();
    pid_ = std::exchange(other.pid_, -1);
    wait_status_ = std::exchange(other.wait_status_, std::nullopt);
  }
  return *this;
}

// Besides answering, this reaps the process. waitpid hands out a status just once, so it is
// stored, and later calls answer from it without asking the system about that id again.
bool Child::Running() {
  if (pid_ < 0 || wait_status_) return false;
  int wait_status = 0;
  if (::waitpid(pid_, &wait_status, WNOHANG) == pid_) {
    wait_status_ = wait_status;
    return false;
  }
  return true;
}

std::optional<int> Child::ExitStatus() {
  // Called for its side effect: it fills `wait_status_` if the process has ended by now.
  Running();
  if (!wait_status_) return std::nullopt;
  return StatusOf(*wait_status_);
}

// The process is looked at before the clock, so one that has already ended is reported even with a
// timeout of zero. One still running at the deadline gives nothing and is left running.
std::optional<int> Child::WaitStatus(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  return wait_status_;
}

bool Child::Signal(int signal_number) const {
  // The test for a positive id matters: kill with -1 would signal every process this user may
  // signal.
  return pid_ > 0 && ::kill(pid_, signal_number) == 0;
}

// Does nothing for an empty or already reaped Child, so it may be called repeatedly. Otherwise it
// blocks until the process is reaped, after about 3 seconds of grace for SIGTERM.
void Child::End() {
  if (!Running()) return;
  ::kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + 3s;
  while (Running() && Clock::now() < deadline) std::this_thread::sleep_for(10ms);
  if (Running()) {
    ::kill(pid_, SIGKILL);
    int wait_status = 0;
    ::waitpid(pid_, &wait_status, 0);
    wait_status_ = wait_status;
  }
}

namespace {

// "/tmp/.X7-lock" with this process's id as X servers write theirs, or false where the number is
// taken already.
bool TakeDisplayNumber(int number, std::string& lock_file) {
  const std::string path = "/tmp/.X" + std::to_string(number) + "-lock";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
  if (fd < 0) return false;
  char pid[16];
  const int length = std::snprintf(pid, sizeof pid, "%10d\n", static_cast<int>(::getpid()));
  const bool written = ::write(fd, pid, static_cast<std::size_t>(length)) == length;
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return false;
  }
  lock_file = path;
  return true;
}

}  // namespace

std::string FirstLine(int fd, std::chrono::milliseconds timeout) {
  std::string said;
  pollfd waiting{fd, POLLIN, 0};
  const auto deadline = Clock::now() + timeout;
  while (said.find('\n') == std::string::npos && Clock::now() < deadline) {
    if (::poll(&waiting, 1, 100) <= 0) continue;
    char buffer[512];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0) break;
    said.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  const std::size_t end = said.find('\n');
  return end == std::string::npos ? std::string() : said.substr(0, end);
}

XSession::XSession() {
  // Xvfb that picks its number itself (-displayfd alone) takes no lock file, and weston's
  // XWayland goes by lock files alone: it took the same number and the socket from under a
  // running Xvfb. So the number is taken here as X servers take one, and Xvfb is started on it;
  // one that finds the sockets held all the same ends at once, and the next number is tried.
  std::string number;
  for (int display = 1; display < 1000 && number.empty(); ++display) {
    if (!TakeDisplayNumber(display, lock_file_)) continue;
    number = StartServer(display);
    if (number.empty()) {
      ::unlink(lock_file_.c_str());
      lock_file_.clear();
      if (!error_.empty()) return;
    }
  }
  if (number.empty()) {
    error_ = "no free X display number";
    return;
  }
  display_ = ":" + number;
  // The bus starts on the display, as an X session starts it, so that what it starts (the AT-SPI
  // bus) knows the display too.
  if (std::string problem = bus_.Start({"DISPLAY=" + display_}); !problem.empty()) {
    error_ = std::move(problem);
    return;
  }

  window_manager_ = Child({"openbox", "--sm-disable"}, Environment(), {}, -1, true);
  const auto wm_deadline = Clock::now() + kPatience;
  while (Clock::now() < wm_deadline) {
    if (Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}).find("window id") != std::string::npos)
      break;
    if (!window_manager_.Running()) break;
    std::this_thread::sleep_for(20ms);
  }
  if (!window_manager_.Running()) {
    error_ = window_manager_.ExitStatus() == 127
                 ? "openbox is not installed (Debian package openbox)"
                 : "openbox did not start";
  } else if (!ManagesWindows(wm_deadline)) {
    error_ = "openbox manages no window";
  }
}

// Openbox names itself on the root window before its start is over, and a window mapped
// meanwhile is never managed: its map request is lost, and it stays unmapped. So windows of
// xmessage's are mapped, each for a while, until openbox manages one (it gives it WM_STATE).
bool XSession::ManagesWindows(Clock::time_point deadline) const {
  constexpr char kTitle[] = "pandrel window manager probe";
  while (Clock::now() < deadline) {
    Child probe({"xmessage", "-title", kTitle, "-timeout", "600", "probe"}, {"DISPLAY=" + display_},
                {}, -1, true);
    const auto tried = std::min(deadline, Clock::now() + 3s);
    while (Clock::now() < tried && probe.Running()) {
      std::istringstream ids(Run({"xdotool", "search", "--name", std::string("^") + kTitle + "$"}));
      for (std::string id; ids >> id;) {
        if (Run({"xprop", "-id", id, "WM_STATE"}).find("Normal") != std::string::npos) return true;
      }
      std::this_thread::sleep_for(50ms);
    }
    if (probe.ExitStatus() == 127) return true;  // without xmessage, as before: a map may be lost
  }
  return false;
}

XSession::~XSession() {
  window_manager_.End();
  server_.End();
  if (!lock_file_.empty()) ::unlink(lock_file_.c_str());
}

std::string XSession::StartServer(int display) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) {
    error_ = "no pipe for Xvfb's display number";
    return {};
  }
  // Xvfb writes the number to the pipe once it takes clients.
  server_ = Child({"Xvfb", ":" + std::to_string(display), "-displayfd", std::to_string(pipe_fds[1]),
                   "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"},
                  {}, {}, pipe_fds[1], true);
  ::close(pipe_fds[1]);
  std::string number = FirstLine(pipe_fds[0], kPatience);
  if (!number.empty()) return number;
  const auto status = server_.WaitStatus(5s);
  if (status && WIFEXITED(*status) && WEXITSTATUS(*status) == 127) {
    error_ = "Xvfb is not installed (Debian package xvfb)";
  } else if (!status) {
    error_ = "Xvfb did not start";
  }
  server_.End();
  return {};
}

std::vector<std::string> XSession::Environment() const {
  std::vector<std::string> env = bus_.Environment();
  env.push_back("DISPLAY=" + display_);
  return env;
}

Child XSession::Start(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                      const std::filesystem::path& folder, const std::filesystem::path& log) const {
  std::vector<std::string> all = Environment();
  all.insert(all.end(), env.begin(), env.end());
  return Child(argv, all, folder, -1, false, log);
}

std::string XSession::Run(const std::vector<std::string>& argv) const {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) throw std::runtime_error("no pipe for " + argv.front());
  // A window can go between a search and a look at it; the X clients' complaints about that
  // are no news.
  const std::vector<std::string> env = InToolLocale(Environment());
  const pid_t pid = Fork(argv, env, {}, pipe_fds[1], -1, true);
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[65536];
  ssize_t got;
  while ((got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0) {
    out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(pipe_fds[0]);
  int wait_status = 0;
  ::waitpid(pid, &wait_status, 0);
  if (StatusOf(wait_status) == 127) throw std::runtime_error(argv.front() + " is not installed");
  return out;
}

Picture XSession::Grab() const {
  return FromXwd(Run({"xwd", "-root", "-silent"}));
}

Picture XSession::StillScreen(const std::vector<Rect>& moving,
                              std::chrono::milliseconds timeout) const {
  // The changing parts are blackened in every grab before it is compared, so they are black in the
  // returned picture too.
  const auto masked = [&moving](Picture picture) {
    for (const Rect& rect : moving) picture = picture.Without(rect);
    return picture;
  };
  const auto deadline = Clock::now() + timeout;
  Picture last = masked(Grab());
  // Three grabs alike over 200 ms: nothing is on its way to the screen any more.
  int alike = 0;
  while (alike < 2 && Clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
    Picture next = masked(Grab());
    // A change starts the count again: grabs A, B, B, B count 0, 1, 2 and end the wait after about
    // 300 ms. At the deadline the last grab is returned even if the screen still changes.
    alike = next == last ? alike + 1 : 0;
    last = std::move(next);
  }
  return last;
}

bool XSession::WaitForScreen(const std::function<bool(const Picture&)>& shows,
                             std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  do {
    if (shows(Grab())) return true;
    std::this_thread::sleep_for(20ms);
  } while (Clock::now() < deadline);
  return false;
}

void XSession::ForceRepaint() const {
  // A coloured cover, not xrefresh's default of none: a window that ignores the exposure would
  // otherwise keep its old pixels and look repainted.
  Run({"xrefresh", "-solid", "magenta"});
}

// xdotool takes the name as a regular expression, so special characters are escaped and the ends
// anchored: "Select *.crd" becomes "^Select \*\.crd$".
std::optional<Window> XSession::FindWindow(const std::string& title) const {
  std::string pattern = "^";
  for (const char c : title) {
    if (std::strchr(".^$*+?()[]{}|\\", c) != nullptr) pattern += '\\';
    pattern += c;
  }
  pattern += '$';
  std::istringstream ids(Run({"xdotool", "search", "--onlyvisible", "--name", pattern}));
  std::string id;
  // The first match that is viewable and has a complete report wins. A window that closes between
  // the commands lacks these lines and is passed over.
  while (ids >> id) {
    const std::string report = Run({"xwininfo", "-id", id});
    if (report.find("IsViewable") == std::string::npos) continue;
    const auto x = Field(report, "Absolute upper-left X:");
    const auto y = Field(report, "Absolute upper-left Y:");
    const auto width = Field(report, "Width:");
    const auto height = Field(report, "Height:");
    if (!x || !y || !width || !height) continue;
    Window window{id, {*x, *y, *width, *height}, {*x, *y, *width, *height}};
    // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom", once the frame is there.
    const std::string extents = Run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
    int left = 0, right = 0, top = 0, bottom = 0;
    const auto equals = extents.find('=');
    // Without the property xprop prints no '=', and `outer` stays equal to `client`. With extents
    // 1, 1, 20, 5 a client area of 640 x 480 at 100, 120 gets an outer one of 642 x 505 at 99,
    // 100.
    if (equals != std::string::npos &&
        std::sscanf(extents.c_str() + equals + 1, "%d , %d , %d , %d", &left, &right, &top,
                    &bottom) == 4) {
      window.outer = {*x - left, *y - top, *width + left + right, *height + top + bottom};
    }
    return window;
  }
  return std::nullopt;
}

std::optional<Window> XSession::WaitForWindow(const std::string& title,
                                              std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  // Searches at least once, even with a timeout of zero.
  do {
    if (auto window = FindWindow(title)) return window;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return std::nullopt;
}

// A window that has not appeared yet also counts as gone, so wait for it to show first where that
// matters.
bool XSession::WaitUntilGone(const std::string& title, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  do {
    if (!FindWindow(title)) return true;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return false;
}

std::string XSession::FocusedTitle() const {
  std::string title = Run({"xdotool", "getwindowfocus", "getwindowname"});
  if (!title.empty() && title.back() == '\n') title.pop_back();
  return title;
}

bool XSession::WaitForFocus(const std::string& title, std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  do {
    if (FocusedTitle() == title) return true;
    std::this_thread::sleep_for(50ms);
  } while (Clock::now() < deadline);
  return false;
}

std::optional<Window> XSession::Focus(const std::string& title,
                                      std::chrono::milliseconds timeout) const {
  const auto deadline = Clock::now() + timeout;
  std::optional<Window> window = WaitForWindow(title, timeout);
  if (!window) return std::nullopt;
  // Asked again while it does not come: the window manager may hand the focus on as the
  // window maps. Not --sync, which waits forever for a window that goes.
  while (FocusedTitle() != title) {
    if (Clock::now() >= deadline) return std::nullopt;
    Run({"xdotool", "windowfocus", window->id});
    WaitForFocus(title, 1s);
  }
  return window;
}

// The coordinates are those of the root window: a point 8, 5 inside a client area at 100, 120 is
// clicked at 108, 125. The move, the 50 ms pause and the click share one xdotool run, which keeps
// their order.
void XSession::Click(int x, int y) const {
  // No --sync: it waits for the pointer to move, forever when it is there already.
  Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "sleep", "0.05", "click",
       "1"});
}

void XSession::MovePointer(int x, int y) const {
  Run({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
}

// The string is passed as one argument, so a call sends one key or one combination such as
// "ctrl+s".
void XSession::Key(const std::string& keys) const {
  Run({"xdotool", "key", "--delay", "30", keys});
}

// No shell is involved, so blanks and quotes in the text reach xdotool unchanged. The call returns
// when xdotool ends, which need not mean that the program has drawn the text; StillScreen waits
// for that.
void XSession::Type(const std::string& text) const {
  Run({"xdotool", "type", "--delay", "20", text});
}

}  // namespace pandrel::screen
