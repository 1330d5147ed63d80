#pragma once

#include <filesystem>
#include <memory>
#include <vector>

namespace pandrel {

// A folder of the system's temporary folder that only this user may enter, made (with mkdtemp)
// when first asked for and removed again with its last owner, if it is empty by then. A fixed
// name there would be shared with every other user of the machine: one user's leftover would
// stand in another one's way.
class PrivateFolder {
 public:
  PrivateFolder() = default;
  ~PrivateFolder();
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // Empty when the folder cannot be made.
  const std::filesystem::path& Path();

 private:
  std::filesystem::path path_;
};

// The folders the scratch file may lie in, best first, and the one taken when none will do.
struct WorkingDirectoryTable {
  std::vector<std::filesystem::path> candidates;
  std::filesystem::path fallback;
  // Where `fallback` is empty: the fallback is this folder, made only once it is needed.
  std::shared_ptr<PrivateFolder> private_fallback = nullptr;
};

// The Pandrel data folder ($XDG_DATA_HOME/Pandrel, by default ~/.local/share/Pandrel) and the
// home folder. The fallback is the user's own runtime folder ($XDG_RUNTIME_DIR, where it is a
// folder of the user's that nobody else may enter), or else a private folder.
WorkingDirectoryTable PlatformWorkingDirectoryTable();

// Makes the first candidate that exists under its name as spelled, and in which the user may
// create files, the current directory. Any failure, including a candidate that is a plain file,
// leads to the fallback. Returns the current directory afterwards.
std::filesystem::path ApplyWorkingDirectoryRule(const WorkingDirectoryTable& table);

}  // namespace pandrel
