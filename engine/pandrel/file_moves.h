#pragma once

#include <filesystem>
#include <string>

#include "pandrel/native_file.h"

namespace pandrel {

// Moves a file to a new name without ever replacing a file already there. Across file systems
// it copies, flushes and then removes the source. On any failure the source stays as it was and
// nothing is left at the target. Throws FileError.
void MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// A file being written under a hidden temporary name beside its target, which takes the
// target's name only once it is complete. The temporary name is the target's with a dot before
// and a random suffix after, shortened where that would be longer than the target's own name
// and longer than a name or path may be: every valid target has a valid temporary beside it.
class PendingFile {
 public:
  // Creates the empty temporary file, with the mode a new file gets. `on_temporary` learns its
  // path before anything is written, so an interrupted caller can remove it. Throws FileError
  // naming the target.
  explicit PendingFile(std::filesystem::path target,
                       void (*on_temporary)(const char* path) = nullptr);
  // A temporary file that was not published is removed.
  ~PendingFile();
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  platform::NativeFile fd() const noexcept { return fd_; }
  const std::filesystem::path& target() const noexcept { return target_; }
  const std::string& temporary() const noexcept { return temporary_; }

  // Flushes the file to disk, closes it and gives it the target's name. An existing target is
  // kept (FileError) unless `replace` is set. Throws FileError naming the target.
  void Publish(bool replace);

 private:
  std::filesystem::path target_;
  std::string temporary_;
  platform::NativeFile fd_ = platform::kNoFile;
  bool published_ = false;
};

// The hidden name a PendingFile for `target` starts from, with "XXXXXX" where the random
// characters go.
std::string TemporaryNamePattern(const std::filesystem::path& target);

}  // namespace pandrel
