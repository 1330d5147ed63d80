#include "pandrel/import_session.h"

#include "pandrel/file_error.h"
#include "pandrel/file_moves.h"
#include "pandrel/platform.h"

namespace pandrel {
namespace {

constexpr char kScratchFileName[] = "pandrel.tmp";

}  // namespace

ImportSession::ImportSession(const WorkingDirectoryTable& table)
    : folder_owner_(table.private_fallback) {
  const std::filesystem::path folder = ApplyWorkingDirectoryRule(table);
  // Where not even the current directory can be told, the bare name still finds the file there.
  scratch_path_ =
      folder.empty() ? std::filesystem::path(kScratchFileName) : folder / kScratchFileName;
}

void ImportSession::Clear() const {
  Scratch().Clear();
}

void ImportSession::Discard() const {
  platform::RemoveIfPresent(scratch_path_);
}

void ImportSession::MoveTo(const std::filesystem::path& target) const {
  MoveFileNoReplace(scratch_path_, target);
}

}  // namespace pandrel
