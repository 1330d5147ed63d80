/*
 * Loads a Cardfile into memory through the platform layer, whole with a limit of -1 or just its
 * head.
 */
#include "pandrel/cardfile.h"

#include "pandrel/platform.h"

namespace pandrel {

Cardfile Cardfile::Load(const std::filesystem::path& path) {
  return Cardfile(platform::ReadOrdinaryFile(path, -1));
}

Cardfile Cardfile::LoadHead(const std::filesystem::path& path, std::size_t limit) {
  return Cardfile(platform::ReadOrdinaryFile(path, static_cast<std::int64_t>(limit)));
}

}  // namespace pandrel
