// The Windows build's --extract: Debian has no libpng for MinGW-w64, and the folder written whole
// or not at all rests on exchanging folders in one step, which Windows cannot do.

#include "pandrel/extraction.h"
#include "pandrel/file_error.h"

namespace pandrel {

void WriteKeptCards(const Cardfile&, const KeptCardfile&, const std::filesystem::path& folder, bool,
                    const CodePage&) {
  throw FileError(folder,
                  "this Windows build of crd2pandrel cannot extract; crd2pandrel on Linux can");
}

}  // namespace pandrel
