#include "fault_fixtures.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <utility>

#include "cardfile_builder.h"

namespace pandrel::testing {
namespace {

struct UserNamespace {
  bool entered = false;
  std::string refused;  // why there is none where one was asked for
};

UserNamespace& OwnNamespace() {
  static UserNamespace own;
  return own;
}

// "EPERM (Operation not permitted)": the name says which of the kernel's reasons it was.
std::string ErrorName(int error) {
  const char* name = ::strerrorname_np(error);
  return std::string(name != nullptr ? name : std::to_string(error)) + " (" + std::strerror(error) +
         ")";
}

std::string WriteLine(const char* path, const std::string& line) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return std::string(path) + ": " + ErrorName(errno);
  const bool whole = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
  const int error = errno;
  ::close(fd);
  if (!whole) return std::string(path) + ": " + ErrorName(error);
  return {};
}

bool EnterOwnNamespace() {
  if (std::getenv("PANDREL_TEST_USER_NAMESPACE") == nullptr || ::geteuid() == 0) return false;
  UserNamespace& own = OwnNamespace();
  const std::string uid = std::to_string(::geteuid());
  const std::string gid = std::to_string(::getegid());
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
    const int error = errno;
    own.refused = "unshare: " + ErrorName(error);
    if (error == ENOSPC) own.refused += ", user.max_user_namespaces is reached";
    if (error == EPERM) {
      own.refused += ", by kernel.unprivileged_userns_clone, a security module or a chroot";
    }
    return false;
  }
  // The user stays who it is, so that its files stay its own, with root's rights over them in
  // the namespace. The groups it could drop must be given up before its group is mapped.
  const std::pair<const char*, std::string> maps[] = {
      {"/proc/self/setgroups", "deny"},
      {"/proc/self/uid_map", uid + ' ' + uid + " 1"},
      {"/proc/self/gid_map", gid + ' ' + gid + " 1"}};
  for (const auto& [path, line] : maps) {
    own.refused = WriteLine(path, line);
    if (!own.refused.empty()) return false;
  }
  // What the tests mount stays in here, whatever the system's mounts propagate.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    own.refused = "making / private: " + ErrorName(errno);
    return false;
  }
  own.entered = true;
  return true;
}

// Before main, while the process has its one thread: the kernel gives a user namespace to no
// process with more, and gtest and Qt start others.
[[maybe_unused]] const bool entered_before_main = EnterOwnNamespace();

// Why a mount or a device node was refused, after what `call` names, if anything.
std::string Refused(int error, const std::string& call = {}) {
  const UserNamespace& own = OwnNamespace();
  if (!own.refused.empty())
    return "needs a user namespace, which this kernel refuses: " + own.refused;
  std::string why = (call.empty() ? "" : call + ": ") + ErrorName(error);
  if (error == EPERM || error == EACCES) {
    why += own.entered ? ", in a user namespace of its own all the same"
                       : "; needs the rights of root, which a user namespace of its own gives a "
                         "normal user (PANDREL_TEST_USER_NAMESPACE=1)";
  }
  return why;
}

// A mount that the namespace did not make keeps its flags there: a remount that does not repeat
// them is refused.
unsigned long FlagsKept(const std::filesystem::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  const std::pair<unsigned long, unsigned long> kept[] = {
      {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
      {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME}};
  unsigned long flags = 0;
  for (const auto& [seen, flag] : kept) {
    if ((info.f_flag & seen) != 0) flags |= flag;
  }
  return flags;
}

}  // namespace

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
  if (!mounted_) error_ = Refused(errno);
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
    read_only_ = ::mount(nullptr, folder.c_str(), nullptr,
                         MS_REMOUNT | MS_BIND | MS_RDONLY | FlagsKept(folder), nullptr) == 0;
  }
  if (!read_only_) error_ = Refused(errno);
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
      if (path.native().size() >= sizeof(address.sun_path)) return "the path is too long";
      std::copy(path.native().begin(), path.native().end(), address.sun_path);
      const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (fd < 0) return std::strerror(errno);
      // The name stays behind once the socket is closed, as a server that died would leave it.
      const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
      const int error = errno;
      ::close(fd);
      if (bound != 0) return std::strerror(error);
      return {};
    }
    case NotAFile::Device:
      // Nothing to harm should anything write to it.
      return MakeDevice(path, "/dev/null");
  }
  return "unknown kind";
}

std::string MakeDevice(const std::filesystem::path& path, const std::filesystem::path& like) {
  struct stat device {};
  if (::stat(like.c_str(), &device) != 0 || !S_ISCHR(device.st_mode)) {
    return like.string() + " is no character device here";
  }
  if (!OwnNamespace().entered) {
    if (::mknod(path.c_str(), S_IFCHR | 0600, device.st_rdev) != 0) {
      return Refused(errno, "mknod");
    }
    return {};
  }
  // No user namespace may make a device node, whatever its rights.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return "cannot make " + path.string() + ": " + ErrorName(errno);
  ::close(fd);
  if (::mount(like.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    std::string why = Refused(errno, "binding " + like.string() + " over a file");
    std::filesystem::remove(path);
    return why;
  }
  return {};
}

void RemoveNotAFile(const std::filesystem::path& path) {
  if (OwnNamespace().entered) ::umount2(path.c_str(), MNT_DETACH);  // where a device was bound
  std::filesystem::remove(path);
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
