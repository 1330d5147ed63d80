#pragma once

// What every tier that starts the real program on a display server of its own begins with: what
// it needs must be there (a machine without it skips, CI fails), and the program gets a home, data
// and configuration folder of the test's own (its runtime folder is its session's), so that
// nothing of the user's is read or written.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cardfile_builder.h"

namespace pandrel::testing {

// Fails where CI runs, which has everything scripts/setup installs, and skips elsewhere, when
// `missing` says what a test needs and does not have (a display server that did not start, a
// tool). The caller returns when the test is skipped.
inline void RequireOrSkip(const std::string& missing) {
  if (missing.empty()) return;
  if (std::getenv("CI") != nullptr) FAIL() << missing;
  GTEST_SKIP() << missing;
}

class ProgramFolders {
 public:
  ProgramFolders() {
    std::filesystem::create_directories(home());
    std::filesystem::create_directories(cards());
  }

  std::filesystem::path home() const { return folder_.path() / "home"; }
  std::filesystem::path cards() const { return folder_.path() / "cards"; }
  std::filesystem::path log() const { return folder_.path() / "log"; }

  // On X, at the scale the designs' pixels are checked at.
  std::vector<std::string> XEnvironment() const {
    return {"HOME=" + home().string(), "XDG_DATA_HOME=" + (home() / ".local/share").string(),
            "XDG_CONFIG_HOME=" + (home() / ".config").string(), "QT_QPA_PLATFORM=xcb",
            "QT_SCALE_FACTOR=1"};
  }

 private:
  TempFolder folder_;
};

}  // namespace pandrel::testing
