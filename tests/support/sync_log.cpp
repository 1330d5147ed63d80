// Loaded into a program with LD_PRELOAD, notes in $PANDREL_SYNC_LOG, one line each and in order,
// every fsync (of a file or a folder, with its path) and every rename (with its new name), then
// does it: what a crash keeps of a published file depends on that order, which no output shows.

#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

void Note(const std::string& line) {
  const char* log = std::getenv("PANDREL_SYNC_LOG");
  if (log == nullptr) return;
  const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string whole = line + "\n";
  // One write a line: O_APPEND keeps the lines of threads and children whole.
  [[maybe_unused]] const ssize_t written = ::write(fd, whole.data(), whole.size());
  ::close(fd);
}

std::string PathOf(int fd) {
  char path[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t length = ::readlink(link.c_str(), path, sizeof path - 1);
  return length > 0 ? std::string(path, static_cast<std::size_t>(length)) : "?";
}

template <typename Function>
Function Next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  struct stat info {};
  const bool folder = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode);
  Note(std::string(folder ? "sync folder " : "sync file ") + PathOf(fd));
  static const auto next = Next<int (*)(int)>("fsync");
  return next(fd);
}

// glibc names the parameters with identifiers reserved to it, which a definition may not take.
// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int rename(const char* from, const char* to) {
  Note(std::string("rename ") + to);
  static const auto next = Next<int (*)(const char*, const char*)>("rename");
  return next(from, to);
}

// NOLINTNEXTLINE(readability-inconsistent-declaration-parameter-name)
int renameat2(int from_folder, const char* from, int to_folder, const char* to,
              unsigned int flags) {
  Note(std::string("rename ") + to);
  static const auto next =
      Next<int (*)(int, const char*, int, const char*, unsigned int)>("renameat2");
  return next(from_folder, from, to_folder, to, flags);
}

int link(const char* from, const char* to) {
  Note(std::string("rename ") + to);
  static const auto next = Next<int (*)(const char*, const char*)>("link");
  return next(from, to);
}
}
