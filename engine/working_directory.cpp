#include "pandrel/working_directory.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <system_error>

namespace pandrel {
namespace {

std::string UpperCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// The last component of a folder's path; a trailing separator ("/home/card/") does not hide it.
std::string OwnName(const std::filesystem::path& folder) {
  const auto name = folder.filename();
  return (name.empty() ? folder.parent_path().filename() : name).string();
}

// The name under which the folder's entry exists, files included, or empty where there is none.
std::string LookUpEntryName(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(folder, error))) return {};
  return OwnName(folder);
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
#ifdef _WIN32
  return {{"c:\\Program Files\\Pandrel", "c:\\windows"}, "c:\\"};
#else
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
  std::error_code error;
  table.fallback = std::filesystem::temp_directory_path(error);
  if (error) table.fallback = "/tmp";
  return table;
#endif
}

std::filesystem::path ApplyWorkingDirectoryRule(const WorkingDirectoryTable& table) {
  std::vector<std::string> found;
  for (const auto& candidate : table.candidates) found.push_back(LookUpEntryName(candidate));

  std::error_code error;
  auto target = table.fallback;
  for (std::size_t i = 0; i < table.candidates.size(); ++i) {
    const auto& candidate = table.candidates[i];
    if (!found[i].empty() && UpperCase(found[i]) == UpperCase(OwnName(candidate))) {
      target = candidate;
      break;
    }
  }
  std::filesystem::current_path(target, error);
  if (error && target != table.fallback) std::filesystem::current_path(table.fallback, error);
  return std::filesystem::current_path(error);
}

}  // namespace pandrel
