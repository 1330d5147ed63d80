#pragma once

// What the fault tests of the engine, the command and the windows set up alike: a bound on how
// long a test may hang, a nearly full file system, a read-only folder, things that are not
// files, and a Cardfile big enough to be stopped in the middle of its import.
//
// Mounting and making a device take root's rights. A test process of a normal user that is
// asked to (PANDREL_TEST_USER_NAMESPACE set, as CTest sets it for the cases that need it) enters
// a user and a mount namespace of its own before main, while it has its one thread, as the
// kernel requires: there it mounts over its own files as root would, and nothing it mounts is
// seen outside. Real root stays where it is. Every reason these fixtures give for a right
// refused names the user namespace, so that CI, where the cases must run, fails on such a skip
// (scripts/skipped-tests).

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace pandrel::testing {

// A hang would otherwise last until the test runner gives up on it.
class Watchdog {
 public:
  explicit Watchdog(unsigned seconds);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
};

// A small tmpfs over `folder` while it lives.
class SmallFileSystem {
 public:
  SmallFileSystem(const std::filesystem::path& folder, std::size_t bytes);
  ~SmallFileSystem();
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }

  // Takes all the space but `left` bytes.
  void Fill(std::size_t left) const;
  void Free() const;

 private:
  std::filesystem::path folder_;
  bool mounted_ = false;
  std::string error_;
};

// `folder` read-only while it lives, for root too, whom permissions do not keep out: the folder
// bound over itself, then made read-only. A folder bound but left writable is a fault of the
// machine, not a reason to skip.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const std::filesystem::path& folder);
  ~ReadOnlyMount();
  ReadOnlyMount(const ReadOnlyMount&) = delete;
  ReadOnlyMount& operator=(const ReadOnlyMount&) = delete;

  bool bound() const { return bound_; }
  bool read_only() const { return read_only_; }
  // Why the last of the two steps tried failed.
  const std::string& error() const { return error_; }

 private:
  std::filesystem::path folder_;
  bool bound_ = false;
  bool read_only_ = false;
  std::string error_;
};

// What can stand under a file's name without being a file.
enum class NotAFile { Folder, NamedPipe, Socket, Device };

// Makes one of them at `path`: empty when it is there, otherwise why it could not be made. The
// device is the null device, as MakeDevice makes it.
std::string MakeNotAFile(NotAFile kind, const std::filesystem::path& path);

// A character device at `path` with the numbers of the device `like` (/dev/null, /dev/full):
// empty when it is there, otherwise why not. Root makes a node; a user namespace may not, so
// there `like` itself is bound over an empty file, the same device under the same numbers.
std::string MakeDevice(const std::filesystem::path& path, const std::filesystem::path& like);

// Removes what MakeNotAFile or MakeDevice made at `path`; a device bound over a file is
// unbound first, since a name something is mounted on cannot be removed.
void RemoveNotAFile(const std::filesystem::path& path);

// Names in `folder` that begin with a dot: what a temporary or half-copied file left behind
// would look like.
std::vector<std::string> HiddenFiles(const std::filesystem::path& folder);

// As many cards as the count can announce, each with the longest text the length scan reads:
// about 20 MB in, 21 MB out, long enough to be interrupted or killed in the middle. Made once.
const std::string& BigCardfile();

}  // namespace pandrel::testing
