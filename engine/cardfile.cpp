#include "pandrel/cardfile.h"

#include "pandrel/cardfile_format.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/platform.h"

namespace pandrel {

Cardfile Cardfile::Load(const std::filesystem::path& path) {
  return Cardfile(platform::ReadOrdinaryFile(path, -1));
}

Cardfile Cardfile::LoadHead(const std::filesystem::path& path, std::size_t limit) {
  return Cardfile(platform::ReadOrdinaryFile(path, static_cast<std::int64_t>(limit)));
}

std::int64_t ReadCardCount(const Cardfile& cardfile) {
  return ReadCardCount(cardfile, format::kCardCountOffset);
}

std::int64_t ReadCardCount(const Cardfile& cardfile, std::size_t count_offset) {
  CardfileReader reader(cardfile);
  const auto position = static_cast<std::int64_t>(count_offset);
  const auto low = reader.Read(position + 1);
  const auto high = reader.Read(position + 2);
  return low | (high << 8);
}

}  // namespace pandrel
