#include "pandrel/file_moves.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "pandrel/file_error.h"

namespace pandrel {
namespace {

std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const auto parent = file.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

// The mode a newly created file gets: what the user's umask lets through of rw-rw-rw-.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

constexpr std::string_view kRandomSuffix = ".XXXXXX";

}  // namespace

std::string TemporaryNamePattern(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  const std::filesystem::path folder = FolderOf(target);
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t longest_name = name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
  const std::size_t folder_length = folder.native().size() + 1;
  std::string hidden(".");  // appended piece by piece: GCC 12's -Wrestrict at -O3
  hidden += name;
  hidden += kRandomSuffix;
  if (hidden.size() <= longest_name && folder_length + hidden.size() < PATH_MAX) return hidden;
  // As long as the target's name: as valid as that name is.
  const std::size_t kept =
      name.size() > 1 + kRandomSuffix.size() ? name.size() - 1 - kRandomSuffix.size() : 0;
  hidden = ".";
  hidden += name.substr(0, kept);
  hidden += kRandomSuffix;
  return hidden;
}

namespace {

// A new, empty, hidden file beside `target` with the given mode (mkstemp's own is owner-only);
// its path is returned through `path`.
int CreateTemporaryBeside(const std::filesystem::path& target, mode_t mode, std::string& path) {
  path = (FolderOf(target) / TemporaryNamePattern(target)).string();
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) throw FileError(target, ReasonFromErrno(errno));
  path.assign(name.data());
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    throw FileError(target, ReasonFromErrno(error));
  }
  return fd;
}

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& reported) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw FileError(reported, ReasonFromErrno(put < 0 ? errno : ENOSPC));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void FlushAndClose(int fd, const std::filesystem::path& reported) {
  const bool synced = ::fsync(fd) == 0;
  const int sync_error = errno;
  if (::close(fd) != 0 && synced) throw FileError(reported, ReasonFromErrno(errno));
  if (!synced) throw FileError(reported, ReasonFromErrno(sync_error));
}

// Gives the finished temporary file the target's name, never replacing a file already there
// unless asked to. Where the file system cannot rename without replacing, a hard link does it.
void PublishTemporary(const std::string& temporary, const std::filesystem::path& target,
                      bool replace) {
  if (replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
      throw FileError(target, ReasonFromErrno(errno));
    }
    return;
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    return;
  }
  if (errno != EINVAL && errno != ENOSYS) {
    throw FileError(
        target, errno == EEXIST ? "a file of that name already exists" : ReasonFromErrno(errno));
  }
  if (::link(temporary.c_str(), target.c_str()) != 0) {
    throw FileError(
        target, errno == EEXIST ? "a file of that name already exists" : ReasonFromErrno(errno));
  }
  ::unlink(temporary.c_str());
}

void CopyContents(int from_fd, int to_fd, const std::filesystem::path& from,
                  const std::filesystem::path& to) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from_fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw FileError(from, ReasonFromErrno(errno));
    if (got == 0) return;
    WriteAll(to_fd, {chunk, static_cast<std::size_t>(got)}, to);
  }
}

}  // namespace

PendingFile::PendingFile(std::filesystem::path target, void (*on_temporary)(const char* path))
    : target_(std::move(target)) {
  fd_ = CreateTemporaryBeside(target_, NewFileMode(), temporary_);
  if (on_temporary != nullptr) on_temporary(temporary_.c_str());
}

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!published_) ::unlink(temporary_.c_str());
}

void PendingFile::Publish(bool replace) {
  const int fd = fd_;
  fd_ = -1;
  FlushAndClose(fd, target_);
  PublishTemporary(temporary_, target_, replace);
  published_ = true;
}

void MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return;
  const int rename_error = errno;
  if (rename_error == EEXIST) throw FileError(to, "a file of that name already exists");
  if (rename_error != EXDEV && rename_error != EINVAL && rename_error != ENOSYS) {
    throw FileError(rename_error == ENOENT && ::access(from.c_str(), F_OK) != 0 ? from : to,
                    ReasonFromErrno(rename_error));
  }

  // Another file system, or one that cannot rename without replacing: copy beside the target,
  // publish the copy without replacing, and only then let go of the source.
  const int from_fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (from_fd < 0) throw FileError(from, ReasonFromErrno(errno));
  struct stat source {};
  if (::fstat(from_fd, &source) != 0) {
    const int error = errno;
    ::close(from_fd);
    throw FileError(from, ReasonFromErrno(error));
  }
  std::string temporary;
  int to_fd = -1;
  try {
    to_fd = CreateTemporaryBeside(to, source.st_mode & 07777, temporary);
    CopyContents(from_fd, to_fd, from, to);
    const int fd = to_fd;
    to_fd = -1;
    FlushAndClose(fd, to);
    PublishTemporary(temporary, to, false);
  } catch (...) {
    if (to_fd >= 0) ::close(to_fd);
    if (!temporary.empty()) ::unlink(temporary.c_str());
    ::close(from_fd);
    throw;
  }
  ::close(from_fd);
  if (::unlink(from.c_str()) != 0) throw FileError(from, ReasonFromErrno(errno));
}

}  // namespace pandrel
