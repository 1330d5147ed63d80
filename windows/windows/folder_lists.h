#pragma once

#include "forms/file_lists.h"

namespace windows {

// Starts a drive list and a directory list at a folder, or at the system drive where that
// folder cannot be read. Their change events are not wired yet, so none fires.
void StartListsAt(forms::DriveList& drive_list, forms::DirectoryList& directory_list,
                  const QString& folder);

// Moves a directory list to the drive its drive list now shows. A drive that cannot be read
// asks "Drive not ready" with Retry and Cancel: Retry tries again, Cancel returns the drive list
// to the system drive, whose change event moves the lists there.
void MoveToChosenDrive(forms::DriveList& drive_list, forms::DirectoryList& directory_list);

}  // namespace windows
