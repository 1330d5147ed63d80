#pragma once

// What the fault tests of the engine, the command and the windows set up alike: a bound on how
// long a test may hang, a nearly full file system, and a Cardfile big enough to be stopped in
// the middle of its import.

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

// Names in `folder` that begin with a dot: what a temporary or half-copied file left behind
// would look like.
std::vector<std::string> HiddenFiles(const std::filesystem::path& folder);

// As many cards as the count can announce, each with the longest text the length scan reads:
// about 20 MB in, 21 MB out, long enough to be interrupted or killed in the middle. Made once.
const std::string& BigCardfile();

}  // namespace pandrel::testing
