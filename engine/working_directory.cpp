#include "pandrel/working_directory.h"

#include <optional>
#include <system_error>

#include "pandrel/platform.h"

namespace pandrel {
namespace {

// Whether an entry of that name exists, files included. Names are looked up as they are
// spelled: on a file system that tells letter cases apart, "pandrel" is not "Pandrel".
bool EntryExists(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

}  // namespace

WorkingDirectoryTable PlatformWorkingDirectoryTable() {
  const std::filesystem::path home = platform::HomeFolder();
  const std::filesystem::path data_home = platform::DataFolder();
  WorkingDirectoryTable table;
  if (!data_home.empty()) table.candidates.push_back(data_home / "Pandrel");
  if (!home.empty()) table.candidates.push_back(home);
  table.fallback = platform::UserRuntimeFolder();
  if (table.fallback.empty()) table.private_fallback = std::make_shared<PrivateFolder>();
  return table;
}

std::filesystem::path ApplyWorkingDirectoryRule(const WorkingDirectoryTable& table) {
  std::optional<std::filesystem::path> chosen;
  for (const auto& candidate : table.candidates) {
    if (!EntryExists(candidate)) continue;
    // A plain file of the name is taken, and its change of directory fails below.
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error) && !platform::TakesFiles(candidate))
      continue;
    chosen = candidate;
    break;
  }
  std::error_code error;
  if (chosen) std::filesystem::current_path(*chosen, error);
  if (!chosen || error) {
    const std::filesystem::path fallback = table.fallback.empty() && table.private_fallback
                                               ? table.private_fallback->Path()
                                               : table.fallback;
    std::filesystem::current_path(fallback, error);
  }
  return std::filesystem::current_path(error);
}

PrivateFolder::~PrivateFolder() {
  // Only an empty folder goes: a scratch file that could not be deleted stays where it was.
  if (!path_.empty()) platform::RemoveEmptyFolder(path_);
}

const std::filesystem::path& PrivateFolder::Path() {
  if (!path_.empty()) return path_;
  path_ = platform::MakePrivateFolder();
  return path_;
}

}  // namespace pandrel
