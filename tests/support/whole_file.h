#pragma once

// A whole file written the way the program writes its outputs, through a PendingFile: the
// tests of the safe writes and the benchmarks' floor write through it.

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string_view>

#include "pandrel/file_error.h"
#include "pandrel/file_moves.h"

namespace pandrel::testing {

// The bytes go to a hidden temporary file beside the target, are flushed, and only then take the
// target's name. An existing target is kept (FileError) unless `replace` is set.
// `on_temporary` learns the temporary file's path before anything is written.
inline void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                bool replace, void (*on_temporary)(const char* path) = nullptr) {
  PendingFile file(target, on_temporary);
  while (!bytes.empty()) {
    const ssize_t put = ::write(file.fd(), bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) throw FileError(target, ReasonFromErrno(put < 0 ? errno : ENOSPC));
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  file.Publish(replace);
}

}  // namespace pandrel::testing
