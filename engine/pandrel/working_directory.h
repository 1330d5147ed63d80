#pragma once

#include <filesystem>
#include <vector>

namespace pandrel {

// The folders the scratch file may lie in, best first, and the one taken when none will do.
struct WorkingDirectoryTable {
  std::vector<std::filesystem::path> candidates;
  std::filesystem::path fallback;
};

// On Windows the product's folder and the Windows folder; elsewhere the Pandrel data folder
// ($XDG_DATA_HOME/Pandrel, by default ~/.local/share/Pandrel) and the home folder; the
// fallback is the drive root or the system's temporary folder.
WorkingDirectoryTable PlatformWorkingDirectoryTable();

// Looks every candidate up first, then makes the first one found under its own name (compared
// case-insensitively) the current directory. Any failure, including a candidate that is a
// plain file, leads to the fallback. Returns the current directory afterwards.
std::filesystem::path ApplyWorkingDirectoryRule(const WorkingDirectoryTable& table);

}  // namespace pandrel
