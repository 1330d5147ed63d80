#pragma once

// Runs crd2pandrel in-process and as its real binary, and the windows' way of importing, so
// that the tests can compare the two.

#include <sys/types.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "crd2pandrel/conversion.h"
#include "fault_fixtures.h"
#include "pandrel/import_events.h"

namespace pandrel::testing {

struct CommandResult {
  int exit_code = -1;
  std::string out;
  std::string err;
};

// RunCommand with the given arguments (without the program name) and standard input.
CommandResult RunInProcess(const std::vector<std::string>& args, const std::string& in = "",
                           bool in_is_terminal = false);

// The built binary; `in` is fed through a pipe, so standard input is never a terminal.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& args, const std::string& in = "");
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The raw wait status.
  int Wait();
  std::string Out() const;
  std::string Err() const;

 private:
  std::filesystem::path capture_;  // a folder of its own for the captured streams
  pid_t pid_ = -1;
  bool waited_ = false;
};

CommandResult RunBinary(const std::vector<std::string>& args, const std::string& in = "");

// The card record file the windows would save: the same passes through the scratch file, one
// open per record, every question answered `answer`. Empty when the automatic import fails.
struct WindowsImport {
  bool succeeded = false;
  std::string bytes;
};
WindowsImport ImportTheWindowsWay(const std::filesystem::path& cardfile, cli::ImportMode mode,
                                  Answer answer = Answer::Cancel);

// Learns of every file created in one folder, from its making on.
class FolderWatch {
 public:
  explicit FolderWatch(const std::filesystem::path& folder);
  ~FolderWatch();
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // True once a hidden file (the command's temporary output) appears; false when `child` ends
  // first or time runs out.
  bool WaitForHiddenFile(pid_t child);

 private:
  int fd_;
};

std::vector<nlohmann::json> JsonLines(const std::string& text);

}  // namespace pandrel::testing
