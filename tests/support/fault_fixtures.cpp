#include "fault_fixtures.h"

#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "cardfile_builder.h"

namespace pandrel::testing {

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
    read_only_ =
        ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
  }
  if (!read_only_) error_ = std::strerror(errno);
}

ReadOnlyMount::~ReadOnlyMount() {
  if (bound_) ::umount2(folder_.c_str(), MNT_DETACH);
}

std::vector<std::string> HiddenFiles(const std::filesystem::path& folder) {
  std::vector<std::string> hidden;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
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
