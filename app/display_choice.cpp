/*
 * Gathers what the environment and the command line say about displays, then tries real
 * connections to settle on one platform name or one error line. RequestOf fills a DisplayRequest,
 * and ChooseDisplay works from that alone, through the two probes, which connect and hang up at
 * once. Nothing is kept between calls, so an answer holds only for the moment of the probe.
 */
#include "display_choice.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QString>
#include <cstdlib>
#include <cstring>

namespace app {
namespace {

// An unset variable and one set to nothing both come back as "", so callers test for emptiness
// alone.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

// Qt's platform names: "xcb", or the Wayland ones ("wayland", "wayland-egl"), each with its
// arguments after a colon.
std::string PlatformName(const std::string& platform) {
  // Without a colon, find gives npos and substr keeps the whole string.
  return platform.substr(0, platform.find(':'));
}

bool IsX(const std::string& platform) {
  return PlatformName(platform) == "xcb";
}

bool IsWayland(const std::string& platform) {
  return PlatformName(platform).starts_with("wayland");
}

std::string WaylandName(const DisplayRequest& request) {
  return request.wayland.empty() ? "wayland-0" : request.wayland;
}

bool WaylandAnswers(const DisplayRequest& request) {
  // A handed-over connection counts as an answer without a probe, whatever the display's name.
  return request.wayland_socket || WaylandDisplayAnswers(WaylandName(request), request.runtime_dir);
}

bool QtHasWayland() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                       QStringLiteral("/platforms"));
  // With a plugin path set in the environment the answer is yes without looking there, so a
  // missing plugin is then left for Qt to report.
  if (!platforms.entryList({QStringLiteral("libqwayland*")}, QDir::Files).isEmpty()) return true;
  // Plugins from elsewhere are Qt's to find; only the installed ones are known here.
  return !qEnvironmentVariableIsEmpty("QT_PLUGIN_PATH") ||
         !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM_PLUGIN_PATH");
}

std::string Unreachable(const std::string& what) {
  return "pandrel-import: cannot reach " + what;
}

}  // namespace

bool XDisplayAnswers(const std::string& display) {
  // xcb_connect would fall back to DISPLAY for an empty name and so probe a display the request
  // does not name.
  if (display.empty()) return false;
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  const bool answers = xcb_connection_has_error(connection) == 0;
  // xcb_connect returns a connection object even on failure, so it is released in both cases.
  xcb_disconnect(connection);
  return answers;
}

bool WaylandDisplayAnswers(const std::string& display, const std::string& runtime_dir) {
  std::string path = display;
  if (!display.starts_with('/')) {
    if (runtime_dir.empty()) return false;
    path = runtime_dir + "/" + display;
  }
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path needs room for its terminating zero: where sun_path has 108 bytes, as on Linux, 107
  // characters fit and 108 are refused rather than cut.
  if (path.size() >= sizeof(address.sun_path)) return false;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (socket_fd < 0) return false;
  const bool answers =
      ::connect(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0;
  ::close(socket_fd);
  return answers;
}

DisplayChoice ChooseDisplay(const DisplayRequest& request) {
  const std::string x_named = "the X display " + request.x_display;
  const std::string wayland_named = "the Wayland display " + WaylandName(request);
  const std::string no_wayland_plugin = "pandrel-import: the Wayland display " +
                                        WaylandName(request) +
                                        " needs Qt's Wayland platform (Debian package qt6-wayland)";
  if (!request.platform.empty()) {
    // Qt takes a list, tried in its order; the first whose display answers is given alone.
    QString list = QString::fromStdString(request.platform);
    std::string first_failure;
    for (const QString& entry : list.split(u';', Qt::SkipEmptyParts)) {
      const std::string platform = entry.trimmed().toStdString();
      // Stays empty for platforms that are neither X nor Wayland, such as "offscreen", which are
      // therefore accepted without a probe.
      std::string failure;
      if (IsX(platform)) {
        if (request.x_display.empty()) {
          failure = "pandrel-import: no X display to show its windows on (DISPLAY is not set)";
        } else if (!XDisplayAnswers(request.x_display)) {
          failure = Unreachable(x_named);
        }
      } else if (IsWayland(platform)) {
        if (!request.wayland_plugin) {
          failure = no_wayland_plugin;
        } else if (!WaylandAnswers(request)) {
          failure = Unreachable(wayland_named);
        }
      }
      if (failure.empty()) return {platform, ""};
      // With "wayland;xcb" and neither usable, the message is about Wayland, the entry preferred
      // by its place in the list.
      if (first_failure.empty()) first_failure = failure;
    }
    if (first_failure.empty()) return {"", ""};  // nothing Qt could try: let it say so
    return {"", first_failure};
  }
  const bool x_set = !request.x_display.empty();
  // The default name "wayland-0" alone does not count as set here; it is tried only when a Wayland
  // platform was asked for by name.
  const bool wayland_set = !request.wayland.empty() || request.wayland_socket;
  if (!x_set && !wayland_set) {
    return {"",
            "pandrel-import: no display to show its windows on; start it from a desktop session"};
  }
  if (x_set && XDisplayAnswers(request.x_display)) return {"xcb", ""};
  if (wayland_set && WaylandAnswers(request)) {
    // Reported only once the compositor has answered; a display that cannot be reached gets the
    // message about reaching it instead.
    if (!request.wayland_plugin) return {"", no_wayland_plugin};
    return {"wayland", ""};
  }
  if (x_set && wayland_set) return {"", Unreachable(x_named + " nor " + wayland_named)};
  return {"", Unreachable(x_set ? x_named : wayland_named)};
}

DisplayRequest RequestOf(const std::vector<std::string>& args) {
  DisplayRequest request;
  request.platform = Environment("QT_QPA_PLATFORM");
  request.x_display = Environment("DISPLAY");
  request.wayland = Environment("WAYLAND_DISPLAY");
  request.runtime_dir = Environment("XDG_RUNTIME_DIR");
  request.wayland_socket = !Environment("WAYLAND_SOCKET").empty();
  // As Qt reads them: one dash or two, the value in the next argument; the last one counts.
  for (std::size_t i = 1; i + 1 < args.size(); ++i) {
    std::string name = args[i];
    // "--platform" becomes "-platform", so one comparison serves both spellings.
    if (name.starts_with("--")) name.erase(0, 1);
    if (name == "-platform") request.platform = args[i + 1];
    if (name == "-display") request.x_display = args[i + 1];
  }
  request.wayland_plugin = QtHasWayland();
  return request;
}

}  // namespace app
