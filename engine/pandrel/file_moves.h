#pragma once

#include <filesystem>
#include <string_view>

namespace pandrel {

// Moves a file to a new name without ever replacing a file already there. Across file systems
// it copies, flushes and then removes the source. On any failure the source stays as it was and
// nothing is left at the target. Throws FileError.
void MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to);

// Deletes a file; a missing one is an error like any other. Throws FileError.
void RemoveFile(const std::filesystem::path& path);

// Writes a whole file or nothing: the bytes go to a hidden temporary file beside the target,
// are flushed, and only then take the target's name. An existing target is kept (FileError)
// unless `replace` is set. `on_temporary` learns the temporary file's path before anything is
// written, so an interrupted caller can remove it.
void WriteFileAtomically(const std::filesystem::path& target, std::string_view bytes, bool replace,
                         void (*on_temporary)(const char* path) = nullptr);

}  // namespace pandrel
