#pragma once

// What the screen reader's road (tests/a11y/screen_reader_road.py) needs wherever it runs: the
// tools that bring an AT-SPI bus and pyatspi (the D-Bus session is the desktop session's), and the
// folder of Cardfiles it walks through.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "example_cardfiles.h"

#ifndef PANDREL_SCREEN_READER_ROAD
#error "PANDREL_SCREEN_READER_ROAD must name tests/a11y/screen_reader_road.py"
#endif

namespace pandrel::testing {

inline const ExampleCardfile& Example(std::string_view name) {
  for (const ExampleCardfile& example : ExampleCardfiles()) {
    if (example.name == name) return example;
  }
  throw std::runtime_error("no example Cardfile " + std::string(name));
}

// What the road needs beyond a display, each with the Debian package that brings it; empty when
// everything is there.
inline std::string MissingForTheRoad() {
  namespace fs = std::filesystem;
  if (!fs::exists("/usr/libexec/at-spi-bus-launcher")) {
    return "needs the AT-SPI bus (Debian package at-spi2-core)";
  }
  if (std::system("/usr/bin/python3 -c 'import pyatspi' >/dev/null 2>&1") != 0) {
    return "needs pyatspi (Debian package python3-pyatspi)";
  }
  return {};
}

// addresses.crd and recipes.crd, and more/inside.crd for the folder the road opens.
inline void WriteRoadCardfiles(const std::filesystem::path& folder) {
  const auto write = [](const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
  };
  write(folder / "addresses.crd", Example("addresses.crd").bytes);
  write(folder / "recipes.crd", Example("recipes.crd").bytes);
  write(folder / "more" / "inside.crd", Example("addresses.crd").bytes);
}

// The road against `program` and the Cardfiles in `cards`, with the road's own `arguments` after
// them; started in a desktop session, it meets the program on the session's bus, where the AT-SPI
// bus starts on the first call for it.
inline std::vector<std::string> RoadCommand(const std::string& program,
                                            const std::filesystem::path& cards,
                                            const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{"/usr/bin/python3", PANDREL_SCREEN_READER_ROAD, program,
                                cards.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// Accessibility on for the program even where no desktop asks for it.
inline std::vector<std::string> AccessibilityOn() {
  return {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1"};
}

// The record file the road saved as `name` in `home`, where the scratch file lay: whole records,
// and the scratch file gone.
inline void ExpectRoadSaved(const std::filesystem::path& home, const std::string& name,
                            const std::string& log) {
  constexpr std::uintmax_t kRecordSize = 332;
  const std::filesystem::path saved = home / name;
  ASSERT_TRUE(std::filesystem::exists(saved)) << saved << "\n" << log;
  EXPECT_GT(std::filesystem::file_size(saved), 0U);
  EXPECT_EQ(std::filesystem::file_size(saved) % kRecordSize, 0U);
  EXPECT_FALSE(std::filesystem::exists(home / "pandrel.tmp"));
}

}  // namespace pandrel::testing
