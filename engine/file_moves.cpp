/*
 * Writes a file under a hidden temporary name in the target's own folder and gives it the target's
 * name only on Publish. A PendingFile destroyed before Publish succeeds removes its temporary, and
 * moves draw on the same naming.
 */
#include "pandrel/file_moves.h"

#include <string>
#include <utility>

#include "pandrel/file_error.h"
#include "pandrel/platform.h"

namespace pandrel {
namespace {

// A bare name such as "a.txt" has an empty parent, so "." stands in for it.
std::filesystem::path FolderOf(const std::filesystem::path& file) {
  const auto parent = file.parent_path();
  return parent.empty() ? std::filesystem::path(".") : parent;
}

constexpr std::string_view kRandomSuffix = ".XXXXXX";

std::string TemporaryPathFor(const std::filesystem::path& target) {
  return (FolderOf(target) / platform::PathOf(TemporaryNamePattern(target))).string();
}

}  // namespace

std::string TemporaryNamePattern(const std::filesystem::path& target) {
  const std::string name = target.filename().string();
  const std::filesystem::path folder = FolderOf(target);
  const std::size_t longest_name = platform::LongestName(folder);
  const std::size_t folder_length = folder.native().size() + 1;
  std::string hidden(".");  // appended piece by piece: GCC 12's -Wrestrict at -O3
  hidden += name;
  hidden += kRandomSuffix;
  if (hidden.size() <= longest_name && folder_length + hidden.size() < platform::LongestPath()) {
    return hidden;
  }
  // As long as the target's name: as valid as that name is.
  const std::size_t kept =
      name.size() > 1 + kRandomSuffix.size() ? name.size() - 1 - kRandomSuffix.size() : 0;
  hidden = ".";
  hidden += name.substr(0, kept);
  hidden += kRandomSuffix;
  return hidden;
}

PendingFile::PendingFile(std::filesystem::path target, void (*on_temporary)(const char* path))
    : target_(std::move(target)) {
  temporary_ = TemporaryPathFor(target_);
  fd_ = platform::CreateTemporaryFile(temporary_, target_);
  if (on_temporary != nullptr) on_temporary(temporary_.c_str());
}

PendingFile::~PendingFile() {
  // Closed first: an open file cannot be removed everywhere.
  platform::Close(fd_);
  if (!published_) platform::RemoveQuietly(temporary_.c_str());
}

void PendingFile::Publish(bool replace) {
  // The member gives up the descriptor before the call, so if flushing throws, the destructor does
  // not close it again.
  platform::FlushAndClose(std::exchange(fd_, platform::kNoFile), target_);
  platform::PublishTemporary(temporary_, target_, replace);
  // Set last: if either step above throws, the destructor still removes the temporary.
  published_ = true;
}

void MoveFileNoReplace(const std::filesystem::path& from, const std::filesystem::path& to) {
  platform::MoveNoReplace(from, to, TemporaryPathFor(to));
}

}  // namespace pandrel
