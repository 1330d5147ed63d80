#pragma once

#include "forms/file_lists.h"

namespace windows {

// Moves a directory list to the drive its drive list now shows. A drive that cannot be read
// asks "Drive not ready" with Retry and Cancel: Retry tries again, Cancel returns the drive list
// to the system drive, whose change event moves the lists there.
void MoveToChosenDrive(forms::DriveList& drive_list, forms::DirectoryList& directory_list);

}  // namespace windows
