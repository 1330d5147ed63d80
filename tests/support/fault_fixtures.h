#pragma once

// What the fault tests of the engine, the command and the windows set up alike: a bound on how
// long a test may hang, a nearly full file system, a read-only folder, and a Cardfile big enough
// to be stopped in the middle of its import.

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

// A small tmpfs over `folder` while it lives. Mounting needs root (or the right capability).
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
// bound over itself, then made read-only. Binding needs root (or the right capability); a folder
// bound but left writable is a fault of the machine, not a reason to skip.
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

// Makes one of them at `path`: empty when it is there, otherwise why it could not be made (a
// device node needs the right to make one).
std::string MakeNotAFile(NotAFile kind, const std::filesystem::path& path);

// Names in `folder` that begin with a dot: what a temporary or half-copied file left behind
// would look like.
std::vector<std::string> HiddenFiles(const std::filesystem::path& folder);

// As many cards as the count can announce, each with the longest text the length scan reads:
// about 20 MB in, 21 MB out, long enough to be interrupted or killed in the middle. Made once.
const std::string& BigCardfile();

}  // namespace pandrel::testing
