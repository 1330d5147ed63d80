#pragma once

#include <filesystem>
#include <optional>

#include "pandrel/file_moves.h"

namespace pandrel::cli {

// Every catchable signal that would end the process (INT, TERM, HUP, QUIT, PIPE, ALRM, USR1,
// USR2; on Windows Ctrl+C, Ctrl+Break and the console's closing) removes a temporary output file
// being written, then ends the process as that signal would have. SIGXFSZ is ignored, so that a
// file size limit fails the write ("File too large") instead of killing the process. A signal
// the parent left ignored stays ignored.
void InstallInterruptHandlers();

// A PendingFile whose temporary file the interrupt handlers know of for as long as it exists.
class GuardedOutput {
 public:
  // Throws FileError naming the target.
  explicit GuardedOutput(const std::filesystem::path& target);
  ~GuardedOutput();
  GuardedOutput(const GuardedOutput&) = delete;
  GuardedOutput& operator=(const GuardedOutput&) = delete;

  platform::NativeFile fd() const noexcept { return file_->fd(); }
  // PendingFile::Publish. Throws FileError naming the target.
  void Publish(bool replace);

 private:
  std::optional<PendingFile> file_;
};

// Holds the ending signals off for as long as it lives, so that what is written meanwhile is
// finished or undone before one takes effect.
class HeldEndingSignals {
 public:
  HeldEndingSignals();
  ~HeldEndingSignals();
  HeldEndingSignals(const HeldEndingSignals&) = delete;
  HeldEndingSignals& operator=(const HeldEndingSignals&) = delete;
};

}  // namespace pandrel::cli
