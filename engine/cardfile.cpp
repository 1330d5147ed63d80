#include "pandrel/cardfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "pandrel/cardfile_format.h"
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
  if (S_ISREG(info.st_mode)) {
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
  }
  // What a file grew by since, or a device's bytes.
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

namespace {

bool IsSignature(std::span<const std::uint8_t> bytes) {
  std::uint8_t head[format::kSignatureSize] = {};
  std::copy_n(bytes.begin(), std::min(bytes.size(), sizeof head), head);
  std::string_view text(reinterpret_cast<const char*>(head), sizeof head);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text == format::kCardfileSignature;
}

}  // namespace

bool CheckCardfileSignature(const std::filesystem::path& path) {
  return IsSignature(ReadFileBytes(path, format::kSignatureSize));
}

bool CheckCardfileSignature(const Cardfile& cardfile) {
  return IsSignature(cardfile.bytes());
}

std::int64_t ReadCardCount(const Cardfile& cardfile) {
  CardfileReader reader(cardfile);
  const auto low = reader.Read(format::kCardCountOffset + 1);
  const auto high = reader.Read(format::kCardCountOffset + 2);
  return low | (high << 8);
}

}  // namespace pandrel
