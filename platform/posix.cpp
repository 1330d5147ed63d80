#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "pandrel/file_error.h"
#include "pandrel/platform.h"

namespace pandrel::platform {
namespace {

[[noreturn]] void Fail(const std::filesystem::path& reported, int error) {
  throw FileError(reported, ReasonFromErrno(error));
}

FileKind KindOfMode(mode_t mode) {
  return S_ISREG(mode)    ? FileKind::Ordinary
         : S_ISDIR(mode)  ? FileKind::Folder
         : S_ISLNK(mode)  ? FileKind::Link
         : S_ISFIFO(mode) ? FileKind::NamedPipe
         : S_ISSOCK(mode) ? FileKind::Socket
         : S_ISCHR(mode)  ? FileKind::CharacterDevice
         : S_ISBLK(mode)  ? FileKind::BlockDevice
                          : FileKind::Other;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The mode a newly created file gets: what the user's umask lets through of rw-rw-rw-.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// A new file under the pattern with the given mode (mkstemp's own is owner-only).
int CreateWithMode(std::string& path, mode_t mode, const std::filesystem::path& reported) {
  std::vector<char> name(path.begin(), path.end());
  name.push_back('\0');
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) Fail(reported, errno);
  path.assign(name.data());
  if (::fchmod(fd, mode) != 0) {
    const int error = errno;
    ::close(fd);
    ::unlink(path.c_str());
    Fail(reported, error);
  }
  return fd;
}

void WriteAll(int fd, std::string_view bytes, const std::filesystem::path& reported) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail(reported, put < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
}

void CopyContents(int from_fd, int to_fd, const std::filesystem::path& from,
                  const std::filesystem::path& to) {
  char chunk[1 << 16];
  for (;;) {
    const ssize_t got = ::read(from_fd, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(from, errno);
    if (got == 0) return;
    WriteAll(to_fd, {chunk, static_cast<std::size_t>(got)}, to);
  }
}

}  // namespace

std::filesystem::path PathOf(std::string_view text) {
  return std::filesystem::path(text);
}

FileKind KindOf(const std::filesystem::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return FileKind::Missing;
  return KindOfMode(info.st_mode);
}

std::vector<std::uint8_t> ReadOrdinaryFile(const std::filesystem::path& path, std::int64_t limit) {
  // O_NONBLOCK keeps the open from waiting for a pipe's writer; it changes nothing for reading
  // an ordinary file.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.get() < 0) Fail(path, errno);
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) Fail(path, errno);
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
      Fail(path, errno);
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
      Fail(path, errno);
    }
    if (got == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + got);
  }
  return bytes;
}

NativeFile OpenScratchFile(const std::filesystem::path& path) {
  // Never through a link: one planted under the name would have the import write into whatever
  // it points to. Never waiting: a named pipe in its place would block the open for good.
  Descriptor fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
  struct stat info {};
  if (fd.get() < 0) {
    const int error = errno;
    // A socket or a link refuses the open itself; its reason says what it is.
    if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
      throw FileError(path, NotAFile(KindOfMode(info.st_mode)));
    }
    Fail(path, error);
  }
  if (::fstat(fd.get(), &info) != 0) Fail(path, errno);
  if (!S_ISREG(info.st_mode)) throw FileError(path, NotAFile(KindOfMode(info.st_mode)));
  return fd.release();
}

std::int64_t SizeOf(NativeFile file) {
  struct stat info {};
  if (::fstat(file, &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

void Truncate(NativeFile file, const std::filesystem::path& reported) {
  if (::ftruncate(file, 0) != 0) Fail(reported, errno);
}

std::size_t ReadSomeAt(NativeFile file, char* data, std::size_t size, std::int64_t offset,
                       const std::filesystem::path& reported) {
  for (;;) {
    const ssize_t got = ::pread(file, data, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) Fail(reported, errno);
    return static_cast<std::size_t>(got);
  }
}

void WriteAt(NativeFile file, const char* data, std::size_t size, std::int64_t offset,
             const std::filesystem::path& reported) {
  std::size_t done = 0;
  while (done < size) {
    const ssize_t put = ::pwrite(file, data + done, size - done,
                                 static_cast<off_t>(offset) + static_cast<off_t>(done));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) Fail(reported, put == 0 ? ENOSPC : errno);
    done += static_cast<std::size_t>(put);
  }
}

void FlushAndClose(NativeFile file, const std::filesystem::path& reported) {
  const bool synced = ::fsync(file) == 0;
  const int sync_error = errno;
  if (::close(file) != 0 && synced) Fail(reported, errno);
  if (!synced) Fail(reported, sync_error);
}

void CloseReporting(NativeFile file, const std::filesystem::path& reported) {
  if (::close(file) != 0 && errno != EINTR) Fail(reported, errno);
}

void Close(NativeFile file) noexcept {
  if (file >= 0) ::close(file);
}

std::size_t LongestName(const std::filesystem::path& folder) {
  const long name_max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return name_max > 0 ? static_cast<std::size_t>(name_max) : NAME_MAX;
}

std::size_t LongestPath() {
  return PATH_MAX;
}

NativeFile CreateTemporaryFile(std::string& path, const std::filesystem::path& reported) {
  return CreateWithMode(path, NewFileMode(), reported);
}

// A new name is in the folder's own data, which the file's flush does not reach: until the
// folder is flushed too, a crash can lose the name of a file the program said was written. A
// file system that cannot flush a folder says EINVAL, and keeps its names by other means.
namespace {
void FlushFolderOf(const std::filesystem::path& target) {
  const std::filesystem::path parent = target.parent_path();
  const std::filesystem::path folder = parent.empty() ? std::filesystem::path(".") : parent;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) Fail(target, errno);
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced && error != EINVAL) Fail(target, error);
}
}  // namespace

// Where the file system cannot rename without replacing, a hard link does it.
void PublishTemporary(const std::string& temporary, const std::filesystem::path& target,
                      bool replace) {
  if (replace) {
    if (::rename(temporary.c_str(), target.c_str()) != 0) Fail(target, errno);
    FlushFolderOf(target);
    return;
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
    FlushFolderOf(target);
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
  FlushFolderOf(target);
}

void MoveNoReplace(const std::filesystem::path& from, const std::filesystem::path& to,
                   const std::string& temporary_name) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
    FlushFolderOf(to);
    return;
  }
  const int rename_error = errno;
  if (rename_error == EEXIST) throw FileError(to, "a file of that name already exists");
  if (rename_error != EXDEV && rename_error != EINVAL && rename_error != ENOSYS) {
    Fail(rename_error == ENOENT && ::access(from.c_str(), F_OK) != 0 ? from : to, rename_error);
  }

  // Another file system, or one that cannot rename without replacing: copy beside the target,
  // publish the copy without replacing, and only then let go of the source.
  const Descriptor from_fd(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (from_fd.get() < 0) Fail(from, errno);
  struct stat source {};
  if (::fstat(from_fd.get(), &source) != 0) Fail(from, errno);
  std::string temporary;
  int to_fd = -1;
  try {
    temporary = temporary_name;
    to_fd = CreateWithMode(temporary, source.st_mode & 07777, to);
    CopyContents(from_fd.get(), to_fd, from, to);
    FlushAndClose(std::exchange(to_fd, -1), to);
    PublishTemporary(temporary, to, false);
  } catch (...) {
    if (to_fd >= 0) ::close(to_fd);
    if (temporary != temporary_name) ::unlink(temporary.c_str());
    throw;
  }
  if (::unlink(from.c_str()) != 0) Fail(from, errno);
}

void RemoveIfPresent(const std::filesystem::path& path) {
  if (::unlink(path.c_str()) == 0 || errno == ENOENT || errno == ENOTDIR) return;
  Fail(path, errno);
}

void RemoveQuietly(const char* path) noexcept {
  ::unlink(path);
}

NativeFile CreateUnnamedFile(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) Fail(folder, errno);
  // A file system without unnamed files: a name for as long as it takes to remove it, with the
  // signals held off in between.
  std::string pattern = (folder / ".crd2pandrel.XXXXXX").string();
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  HoldEndings();
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  const int error = errno;
  if (fd >= 0) ::unlink(name.data());
  ReleaseEndings();
  if (fd < 0) Fail(folder, error);
  return fd;
}

std::filesystem::path TemporaryFolder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return {};
}

std::filesystem::path DataFolder() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') return xdg;
  const std::filesystem::path home = HomeFolder();
  if (home.empty()) return {};
  return home / ".local" / "share";
}

// $XDG_RUNTIME_DIR as its rules have it: an absolute path to a folder of this user's own, not a
// link, that nobody else may enter; anything else is not trusted with the scratch file.
std::filesystem::path UserRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return {};
  struct stat status {};
  if (::lstat(runtime, &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  return runtime;
}

bool TakesFiles(const std::filesystem::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

std::filesystem::path MakePrivateFolder() {
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::string name = (temporary / "pandrel-XXXXXX").string();
  // mkdtemp makes the folder with the permissions 0700, under a name nobody could foresee.
  if (::mkdtemp(name.data()) == nullptr) return {};
  return name;
}

void RemoveEmptyFolder(const std::filesystem::path& folder) noexcept {
  ::rmdir(folder.c_str());
}

void OpenClosedStandardStreams() noexcept {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, since the ones below it are open by now.
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened == fd) continue;
    if (opened < 0 || ::dup2(opened, fd) != fd) ::_exit(127);
    ::close(opened);
  }
}

void PrepareStandardStreams() {}

bool IsTerminal(int stream) {
  return ::isatty(stream) == 1;
}

std::ptrdiff_t WriteStandard(int stream, const char* bytes, std::size_t size, int& error) {
  const ssize_t put = ::write(stream, bytes, size);
  if (put < 0) error = errno;
  return put;
}

std::vector<std::string> CommandLineArguments(int argc, char** argv) {
  return {argv, argv + argc};
}

namespace {

constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,
                                  SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2};

// Read by the handler, so fixed storage and a flag: nothing the handler touches may allocate.
char g_temporary[PATH_MAX + 1];
volatile std::sig_atomic_t g_temporary_armed = 0;
sigset_t g_mask_before_output;

sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal_number : kEndingSignals) sigaddset(&set, signal_number);
  return set;
}

extern "C" void OnEndingSignal(int signal_number) {
  if (g_temporary_armed != 0) ::unlink(g_temporary);
  // End as the signal itself would, so the parent sees what stopped us.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(signal_number, &fallback, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  ::_exit(128 + signal_number);
}

}  // namespace

void InstallEndingHandlers() {
  struct sigaction action {};
  action.sa_handler = OnEndingSignal;
  action.sa_mask = EndingSignals();
  for (const int signal_number : kEndingSignals) {
    struct sigaction before {};
    ::sigaction(signal_number, nullptr, &before);
    // As nohup and the like want it.
    if (before.sa_handler == SIG_IGN) continue;
    ::sigaction(signal_number, &action, nullptr);
  }
  ::signal(SIGXFSZ, SIG_IGN);
}

void HoldEndings() {
  const sigset_t ending = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &ending, &g_mask_before_output);
}

void ReleaseEndings() {
  ::pthread_sigmask(SIG_SETMASK, &g_mask_before_output, nullptr);
}

void ArmTemporary(const char* path) {
  const std::size_t length = std::strlen(path);
  if (length < sizeof g_temporary) {
    std::memcpy(g_temporary, path, length + 1);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    g_temporary_armed = 1;
  }
}

void DisarmTemporary() {
  g_temporary_armed = 0;
}

namespace {

// iconv_open's failure value, an integer made a pointer as glibc defines it.
// NOLINTNEXTLINE(performance-no-int-to-ptr)
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

}  // namespace

CodePageDecoder::CodePageDecoder(int number) : number_(number) {
  static_assert(sizeof(wchar_t) == 4, "glibc's WCHAR_T is UCS-4");
  const std::string name = "CP" + std::to_string(number);
  converter_ = ::iconv_open("WCHAR_T", name.c_str());
  if (converter_ == kNoConverter) {
    throw std::runtime_error("cannot decode code page " + std::to_string(number) +
                             ": the system's iconv has no " + name + " (" + std::strerror(errno) +
                             ")");
  }
}

CodePageDecoder::~CodePageDecoder() {
  ::iconv_close(converter_);
}

DecodedPiece CodePageDecoder::Decode(std::string_view piece) const {
  ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  // iconv takes a char** for its input, which it only reads.
  char* in = const_cast<char*>(piece.data());
  std::size_t in_left = piece.size();
  wchar_t out[4];
  char* to = reinterpret_cast<char*>(out);
  std::size_t out_left = sizeof out;
  DecodedPiece answer;
  if (::iconv(converter_, &in, &in_left, &to, &out_left) == static_cast<std::size_t>(-1)) {
    answer.incomplete = errno == EINVAL;
    return answer;
  }
  // Pages that combine diacritics (1255, 1258) hold a letter back until they see the next.
  ::iconv(converter_, nullptr, nullptr, &to, &out_left);
  const std::size_t made = (sizeof out - out_left) / sizeof(wchar_t);
  if (made == 1 && out[0] > 0 && out[0] < 0x10000) {
    answer.complete = true;
    answer.character = static_cast<char16_t>(out[0]);
  } else if (made == 1 && out[0] == 0 && piece.size() == 1) {
    answer.complete = true;  // the zero byte
  }
  return answer;
}

std::optional<int> SystemAnsiCodePage() {
  return std::nullopt;
}

}  // namespace pandrel::platform
