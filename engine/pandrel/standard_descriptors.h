#pragma once

namespace pandrel {

// Opens each of descriptors 0, 1 and 2 that the parent left closed on /dev/null, so that no
// file the program opens later takes its place: a closed standard input then reads as ended,
// and a closed standard output or error fails every write with "Bad file descriptor" (opened
// for reading only), as a closed one would. Call first in main, before anything opens a file.
// Ends the process with status 127 when even /dev/null cannot be opened, since every later
// file could then turn into one of the standard streams.
void OpenClosedStandardDescriptors() noexcept;

}  // namespace pandrel
