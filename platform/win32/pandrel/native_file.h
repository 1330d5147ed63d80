#pragma once

#include <cstdint>

namespace pandrel::platform {

// An open file as the system knows it: a HANDLE, held as an integer so that no header of the
// system's comes along.
using NativeFile = std::intptr_t;
inline constexpr NativeFile kNoFile = -1;  // INVALID_HANDLE_VALUE

// Folders are separated by backslashes, which no name can hold: shown as they stand.
inline constexpr bool kBackslashSeparatesFolders = true;

}  // namespace pandrel::platform
