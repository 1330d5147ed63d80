/*
 * Points a drive list and a directory list at the same folder, falling back to the system drive
 * when a drive is not ready.
 */
#include "windows/folder_lists.h"

#include "forms/message_box.h"
#include "forms/volumes.h"

namespace windows {

void StartListsAt(forms::DriveList& drive_list, forms::DirectoryList& directory_list,
                  const QString& folder) {
  drive_list.SetDrive(folder);
  try {
    directory_list.SetPath(folder);
  } catch (const forms::NotReady&) {
    // Both lists move back together; a NotReady from the system drive itself would pass on to the
    // caller.
    drive_list.SetDrive(forms::SystemDrive());
    directory_list.SetPath(forms::SystemDrive());
  }
}

void MoveToChosenDrive(forms::DriveList& drive_list, forms::DirectoryList& directory_list) {
  for (;;) {
    try {
      // Retry comes back here and reads the drive list again, so each attempt uses its present
      // choice.
      directory_list.SetPath(forms::CurrentFolderOn(drive_list.Drive()));
      return;
    } catch (const forms::NotReady&) {
      const int answer = forms::MsgBox(QStringLiteral("Drive not ready"),
                                       forms::msgbox::kInformation + forms::msgbox::kRetryCancel,
                                       QStringLiteral("Pandrel"));
      if (answer != forms::msgbox::kRetry) {
        drive_list.SetDrive(forms::SystemDrive());
        return;
      }
    }
  }
}

}  // namespace windows
