// Keeping a Cardfile's cards whole, on any bytes at all: every name planned is safe and unique,
// every part it reads lies in the file, and the folder written holds exactly what was planned
// with an index that parses.

#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>

#include "fuzz_checks.h"
#include "pandrel/cardfile.h"
#include "pandrel/code_page.h"
#include "pandrel/extraction.h"
#include "pandrel/file_error.h"

namespace {

using namespace pandrel;
namespace fs = std::filesystem;

// One folder for the whole run, emptied after each input and removed at the end; in memory
// where there is such a file system, since every file written is flushed.
struct WorkFolder {
  // mkdtemp writes the folder's real name over the X's in place, so it needs a writable string,
  // and path is taken from it only afterwards. The error_code overload turns a missing /dev/shm
  // into the temporary folder instead of an exception.
  WorkFolder() {
    std::error_code error;
    const fs::path base = fs::is_directory("/dev/shm", error) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    std::string pattern = (base / "pandrel-extract-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  // Runs when the static object in the entry point is destroyed at a normal exit. A failed check
  // ends in std::abort, which skips this, so the folder of a failing input stays on disk for a
  // look.
  ~WorkFolder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// The signs are tested before the sum, since offset 20 with size -15 would otherwise pass for a
// 10-byte file. An empty range at the very end, offset 10 and size 0 of 10, counts as inside.
bool Inside(ByteRange range, std::int64_t size) {
  return range.offset >= 0 && range.size >= 0 && range.offset + range.size <= size;
}

void CheckName(const std::string& name, std::set<std::string>& taken) {
  PANDREL_FUZZ_CHECK(!name.empty() && name.size() <= 255);
  // A leading dot is refused, which also rules out "." and "..", names that would lead to a
  // folder.
  PANDREL_FUZZ_CHECK(name.front() != '.');
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    PANDREL_FUZZ_CHECK(c != '/' && c != '\\' && byte >= 0x20 && byte != 0x7F);
  }
  // Uniqueness is judged without regard to ASCII case, so Card.png and card.PNG collide. The cast
  // to unsigned char is needed because tolower is undefined for negative values, which bytes from
  // 0x80 up can be.
  std::string lowered = name;
  for (char& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  PANDREL_FUZZ_CHECK(taken.insert(lowered).second);
}

void CheckRaster(const Raster& raster, std::int64_t size) {
  PANDREL_FUZZ_CHECK(raster.width > 0 && raster.height > 0);
  // Bits are rounded up to whole bytes: 9 pixels of 1 bit give (9 + 7) / 8 = 2 bytes.
  const std::int64_t row = (raster.width * raster.bits_per_pixel + 7) / 8;
  // The step may be negative for rows stored bottom up: from 108 with step -4 and height 3 the
  // last row is at 100. Rows lie evenly between the first and the last, so testing these two
  // covers the rest.
  const std::int64_t last = raster.first_row + raster.row_step * (raster.height - 1);
  PANDREL_FUZZ_CHECK(raster.first_row >= 0 && raster.first_row + row <= size);
  PANDREL_FUZZ_CHECK(last >= 0 && last + row <= size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Cardfile cardfile = fuzz::BoundedCardfile(data, size, 32 << 10);
  // The lowest bit of the first byte picks the code page, 0x4D giving 932 and 0x52 giving 1252. An
  // empty input has no first byte and gets 1252.
  const CodePage page = *CodePage::Named(size > 0 && (data[0] & 1) != 0 ? "932" : "1252");
  const KeptCardfile plan = PlanKeptCards(cardfile, page, "fuzz.crd");
  // taken holds lowered names to find collisions, names the exact ones to compare with the folder.
  // Both start with the two index files, so no card may use those names and planned starts at 2.
  std::set<std::string> taken = {"index.json", "index.html"};
  std::set<std::string> names = taken;
  std::size_t planned = 2;
  std::int64_t number = 0;
  for (const KeptCard& card : plan.cards) {
    PANDREL_FUZZ_CHECK(card.number > number);
    number = card.number;
    PANDREL_FUZZ_CHECK(card.structure.has_value() == card.problem.empty());
    PANDREL_FUZZ_CHECK(card.structure.has_value() == !card.text_file.empty());
    for (const KeptFile& file : card.files) {
      CheckName(file.name, taken);
      names.insert(file.name);
      PANDREL_FUZZ_CHECK(Inside(file.source, cardfile.size()));
      if (file.kind == KeptFileKind::Png) CheckRaster(file.raster, cardfile.size());
      ++planned;
    }
  }
  // A problem with the whole plan means no cards, and nothing is written for it.
  if (!plan.problem.empty()) {
    PANDREL_FUZZ_CHECK(plan.cards.empty());
    return 0;
  }

  static const WorkFolder work;
  const fs::path folder = work.path / "cards";
  try {
    WriteKeptCards(cardfile, plan, folder, false, page);
  } catch (const FileError& error) {
    fuzz::Broken(error.what(), __FILE__, __LINE__);
  }
  std::size_t written = 0;
  // Each entry must be a planned name, and the count must match too. Together they prove the
  // folder complete: names alone would miss a file never written.
  for (const auto& entry : fs::directory_iterator(folder)) {
    PANDREL_FUZZ_CHECK(names.contains(entry.path().filename().string()));
    ++written;
  }
  PANDREL_FUZZ_CHECK(written == planned);
  std::ifstream index(folder / "index.json");
  std::stringstream text;
  text << index.rdbuf();
  // With exceptions off, a syntax error gives a discarded value, which the next check turns into a
  // reported failure.
  const nlohmann::json parsed = nlohmann::json::parse(text.str(), nullptr, false);
  PANDREL_FUZZ_CHECK(!parsed.is_discarded());
  PANDREL_FUZZ_CHECK(parsed["cards"].size() == plan.cards.size());
  PANDREL_FUZZ_CHECK(IsKeptCardsFolder(folder));
  // The next input uses the same path, and files left here would upset its count.
  fs::remove_all(folder);
  return 0;
}
