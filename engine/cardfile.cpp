#include "pandrel/cardfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pandrel/file_error.h"

namespace pandrel {
namespace {

class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads up to `limit` bytes (all of them when limit is negative) of an ordinary file.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path, std::int64_t limit) {
  // Only ordinary files: a pipe put in a file's place would stall the open until something
  // writes to it, and a pipe or a device may never end. O_NONBLOCK keeps the open from
  // waiting; it changes nothing for reading an ordinary file.
  FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) throw FileError(path, ReasonFromErrno(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) throw FileError(path, ReasonFromErrno(errno));
  if (S_ISDIR(info.st_mode)) throw FileError(path, "is a folder, not a file");
  if (!S_ISREG(info.st_mode)) throw FileError(path, "is not an ordinary file");

  std::vector<std::uint8_t> bytes;
  auto expected = static_cast<std::size_t>(info.st_size);
  if (limit >= 0 && expected > static_cast<std::size_t>(limit)) {
    expected = static_cast<std::size_t>(limit);
  }
  // Straight into place, without a detour through the chunk below.
  bytes.resize(expected);
  std::size_t done = 0;
  while (done < expected) {
    const ssize_t got = ::read(fd.get(), bytes.data() + done, expected - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(path, ReasonFromErrno(errno));
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  // The size is only what fstat saw: a file may have grown since, and the kernel's own files
  // (/proc) say 0 whatever they hold.
  std::uint8_t chunk[1 << 16];
  while (limit < 0 || bytes.size() < static_cast<std::size_t>(limit)) {
    std::size_t want = sizeof chunk;
    if (limit >= 0) want = std::min(want, static_cast<std::size_t>(limit) - bytes.size());
    const ssize_t got = ::read(fd.get(), chunk, want);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw FileError(path, ReasonFromErrno(errno));
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

}  // namespace

Cardfile Cardfile::Load(const std::filesystem::path& path) {
  return Cardfile(ReadFileBytes(path, -1));
}

Cardfile Cardfile::LoadHead(const std::filesystem::path& path, std::size_t limit) {
  return Cardfile(ReadFileBytes(path, static_cast<std::int64_t>(limit)));
}

}  // namespace pandrel
