#include "pandrel/working_directory.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>

namespace pandrel {
namespace {

// Whether an entry of that name exists, files included. Names are looked up as they are
// spelled: on a file system that tells letter cases apart, "pandrel" is not "Pandrel".
bool EntryExists(const std::filesystem::path& folder) {
  std::error_code error;
  return std::filesystem::exists(std::filesystem::symlink_status(folder, error));
}

// Whether this user may create files in the folder: a read-only home or data folder is passed
// over as though it were not there.
bool TakesFiles(const std::filesystem::path& folder) {
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

// $XDG_RUNTIME_DIR as its rules have it: an absolute path to a folder of this user's own, not a
// link, that nobody else may enter; anything else is not trusted with the scratch file.
std::filesystem::path UserRuntimeFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return {};
  struct stat status {};
  if (::lstat(runtime, &status) != 0 || !S_ISDIR(status.st_mode)) return {};
  if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) return {};
  return runtime;
}

std::filesystem::path HomeFolder() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return home;
  if (const passwd* user = ::getpwuid(::getuid()); user != nullptr && user->pw_dir != nullptr) {
    return user->pw_dir;
  }
  return {};
}

}  // namespace

WorkingDirectoryTable PlatformWorkingDirectoryTable() {
  const std::filesystem::path home = HomeFolder();
  std::filesystem::path data_home;
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && *xdg == '/') {
    data_home = xdg;
  } else if (!home.empty()) {
    data_home = home / ".local" / "share";
  }
  WorkingDirectoryTable table;
  if (!data_home.empty()) table.candidates.push_back(data_home / "Pandrel");
  if (!home.empty()) table.candidates.push_back(home);
  table.fallback = UserRuntimeFolder();
  if (table.fallback.empty()) table.private_fallback = std::make_shared<PrivateFolder>();
  return table;
}

std::filesystem::path ApplyWorkingDirectoryRule(const WorkingDirectoryTable& table) {
  std::optional<std::filesystem::path> chosen;
  for (const auto& candidate : table.candidates) {
    if (!EntryExists(candidate)) continue;
    // A plain file of the name is taken, and its change of directory fails below.
    std::error_code error;
    if (std::filesystem::is_directory(candidate, error) && !TakesFiles(candidate)) continue;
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
  if (!path_.empty()) ::rmdir(path_.c_str());
}

const std::filesystem::path& PrivateFolder::Path() {
  if (!path_.empty()) return path_;
  std::error_code error;
  std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
  if (error) temporary = "/tmp";
  std::string name = (temporary / "pandrel-XXXXXX").string();
  // mkdtemp makes the folder with the permissions 0700, under a name nobody could foresee.
  if (::mkdtemp(name.data()) != nullptr) path_ = name;
  return path_;
}

}  // namespace pandrel
