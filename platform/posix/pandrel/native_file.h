#pragma once

namespace pandrel::platform {

// An open file as the system knows it: a descriptor.
using NativeFile = int;
inline constexpr NativeFile kNoFile = -1;

// A backslash is an ordinary character of a name, so a name shown escaped doubles it.
inline constexpr bool kBackslashSeparatesFolders = false;

}  // namespace pandrel::platform
