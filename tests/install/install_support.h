#pragma once

// What the installation and package tests share: the shell they run tools through, the files an
// installation holds, and small readers of the tools' output.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "cardfile_builder.h"
#include "session_bus.h"

namespace pandrel::testing {

namespace fs = std::filesystem;

inline constexpr int kIconSizes[] = {PANDREL_ICON_SIZES};
inline constexpr bool kWithWindows = PANDREL_WITH_WINDOWS != 0;
inline const std::string kAppId = PANDREL_APP_ID;
inline const std::string kMimeType = "application/x-cardfile";
inline const fs::path kSourceDir = PANDREL_SOURCE_DIR;

struct ShellRun {
  int exit_code = -1;
  std::string output;  // standard output and error together, to show on a failure
};

inline std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Settings in the form Child takes ("NAME=value", a bare "NAME" to unset) as shell commands that
// make them so for the commands after them.
inline std::string ShellSettings(const std::vector<std::string>& settings) {
  std::string commands;
  for (const std::string& setting : settings) {
    const std::size_t equals = setting.find('=');
    commands += equals == std::string::npos ? "unset " + setting + "; "
                                            : "export " + setting.substr(0, equals) + "=" +
                                                  Quoted(setting.substr(equals + 1)) + "; ";
  }
  return commands;
}

// Runs `command` in the tools' locale, so that what the tools say reads as the tests expect.
inline ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = ::popen((ShellSettings(screen::InToolLocale()) + command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

inline bool HaveTool(const std::string& name) {
  return Shell("command -v " + Quoted(name) + " >/dev/null").exit_code == 0;
}

// Skips the test when `tool` is missing, naming the Debian package that brings it, in the form
// that scripts/skipped-tests reads: scripts/setup installs these, so CI counts such a skip as
// a failure.
#define REQUIRE_TOOL(tool, package)                                                     \
  do {                                                                                  \
    if (!HaveTool(tool)) GTEST_SKIP() << "needs " tool " (Debian package " package ")"; \
  } while (false)

// Every file (not folder) below `root`, as paths relative to it, sorted.
inline std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The words of a line, split at spaces, commas and double quotes.
inline std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words(1);
  for (const char c : line) {
    if (c == ' ' || c == ',' || c == '"') {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Every text between `open` and `close` in `text`.
inline std::vector<std::string> Between(const std::string& text, const std::string& open,
                                        const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at));
  }
  return found;
}

// The value of a key of a desktop entry, or empty.
inline std::string EntryValue(const std::string& entry, const std::string& key) {
  for (const std::string& line : Lines(entry)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
}

// The files an installation must hold, relative to its prefix.
inline std::vector<std::string> ExpectedFiles() {
  std::vector<std::string> files = {"bin/crd2pandrel", "share/man/man1/crd2pandrel.1"};
  if (kWithWindows) {
    files.insert(files.end(), {"bin/pandrel-import", "share/man/man1/pandrel-import.1",
                               "share/applications/" + kAppId + ".desktop",
                               "share/metainfo/" + kAppId + ".metainfo.xml",
                               "share/mime/packages/" + kAppId + ".xml"});
    for (const int size : kIconSizes) {
      files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                      "/apps/" + kAppId + ".png");
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The width and height a PNG file says it has, or {0, 0} when it is no PNG.
inline std::pair<unsigned, unsigned> PngSize(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto big_endian = [&bytes](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {big_endian(16), big_endian(20)};
}

}  // namespace pandrel::testing
