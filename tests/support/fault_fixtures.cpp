/*
 * Sets up conditions that make file work fail or stall: an alarm, mounts, directory entries that
 * are no files, and a very large input. The mount classes try their steps in the constructor and
 * keep the outcome and the reason for a failure, so a test has to ask for it before relying on the
 * mount. Their destructors unmount only what was mounted.
 */
#include "fault_fixtures.h"

#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

#include "cardfile_builder.h"

namespace pandrel::testing {

// A process has a single alarm: a second Watchdog replaces the time of the first, and the end of
// either cancels it. Unless handled, the signal ends the process.
Watchdog::Watchdog(unsigned seconds) {
  ::alarm(seconds);
}

Watchdog::~Watchdog() {
  ::alarm(0);
}

SmallFileSystem::SmallFileSystem(const std::filesystem::path& folder, std::size_t bytes)
    : folder_(folder) {
  const std::string options = "size=" + std::to_string(bytes);
  mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) == 0;
  if (!mounted_) error_ = std::strerror(errno);
}

SmallFileSystem::~SmallFileSystem() {
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);  // a process may still be inside
}

void SmallFileSystem::Fill(std::size_t left) const {
  struct statvfs space {};
  ::statvfs(folder_.c_str(), &space);
  // With 256 free blocks of 4096 bytes and 4096 to leave, the filler is 1044480 bytes. The test
  // below keeps the unsigned subtraction from wrapping when less than that is free.
  const std::size_t free = space.f_bavail * space.f_frsize;
  if (free > left)
    std::ofstream(folder_ / "filler", std::ios::binary) << std::string(free - left, 'f');
}

void SmallFileSystem::Free() const {
  std::filesystem::remove(folder_ / "filler");
}

ReadOnlyMount::ReadOnlyMount(const std::filesystem::path& folder) : folder_(folder) {
  bound_ = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0;
  if (bound_) {
    // The kernel ignores the read-only flag while it makes a bind mount, so it takes a second call
    // that remounts it.
    read_only_ =
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  if (!read_only_) error_ = std::strerror(errno);
}

ReadOnlyMount::~ReadOnlyMount() {
  if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::string MakeNotAFile(NotAFile kind, const std::filesystem::path& path) {
  switch (kind) {
    case NotAFile::Folder:
      if (::mkdir(path.c_str(), 0700) != 0) return std::strerror(errno);
      return {};
    case NotAFile::NamedPipe:
      if (::mkfifo(path.c_str(), 0600) != 0) return std::strerror(errno);
      return {};
    case NotAFile::Socket: {
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // One byte must remain for the closing zero, which the zeroed address already holds.
      if (path.native().size() >= sizeof(address.sun_path)) return "the path is too long";
      std::copy(path.native().begin(), path.native().end(), address.sun_path);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return std::strerror(errno);
      // The name stays behind once the socket is closed, as a server that died would leave it.
      const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
      // Kept at once, since close may overwrite errno.
      const int error = errno;
      ::close(fd);
      if (bound != 0) return std::strerror(error);
      return {};
    }
    case NotAFile::Device:
      // The null device's numbers: nothing to harm should anything write to it.
      if (::mknod(path.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
        return std::string("cannot make a device node: ") + std::strerror(errno);
      }
      return {};
  }
  return "unknown kind";
}

std::vector<std::string> HiddenFiles(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    // The iterator leaves out "." and ".." itself; folders with a dotted name are listed too.
    if (name.starts_with('.')) hidden.push_back(name);
  }
  return hidden;
}

const std::string& BigCardfile() {
  static const std::string bytes = [] {
    CardfileBuilder builder;
    const std::string text(255, 'x');
    for (int card = 1; card <= 65535; ++card) builder.Card("Card " + std::to_string(card), text);
    return builder.Build();
  }();
  return bytes;
}

}  // namespace pandrel::testing
