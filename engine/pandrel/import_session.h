#pragma once

#include <filesystem>
#include <memory>

#include "pandrel/record_stores.h"
#include "pandrel/working_directory.h"

namespace pandrel {

// The scratch file of one import manager: an import writes into it, unloading clears it, Cancel
// and Back remove it, Save As moves it. It is named by its absolute path in the folder the
// working-directory rule chose, so a later change of directory cannot lead it astray.
class ImportSession {
 public:
  // Applies the working-directory rule, which makes the scratch file's folder the current
  // directory too. Nothing here depends on the current directory afterwards.
  explicit ImportSession(const WorkingDirectoryTable& table);

  const std::filesystem::path& ScratchPath() const noexcept { return scratch_path_; }
  // The record store an import writes into.
  ScratchRecordFile Scratch() const { return ScratchRecordFile(scratch_path_); }

  // Deletes a scratch file that is there; a missing one is fine, and anything but an ordinary
  // file is left alone. Throws FileError.
  void Clear() const;
  // Deletes the scratch file, as Cancel and Back do; one that is already gone needs no deleting.
  // Throws FileError for any other failure.
  void Discard() const;
  // Moves the scratch file to `target`, never replacing a file there. Throws FileError.
  void MoveTo(const std::filesystem::path& target) const;

 private:
  // A private fallback folder must not go while its scratch file may still be written.
  std::shared_ptr<PrivateFolder> folder_owner_;
  std::filesystem::path scratch_path_;
};

}  // namespace pandrel
