#pragma once

// What the screen reader's road (tests/a11y/screen_reader_road.py) needs wherever it runs: the
// tools that bring a D-Bus session, an AT-SPI bus and pyatspi, and the folder of Cardfiles it
// walks through.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "example_cardfiles.h"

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
  if (!fs::exists("/usr/bin/dbus-run-session")) {
    return "needs dbus-run-session (Debian package dbus-daemon)";
  }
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

}  // namespace pandrel::testing
