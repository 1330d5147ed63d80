#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/cardfile_format.h"
#include "pandrel/file_error.h"

namespace pandrel {

// One 332-byte record of the card record file: a 32-byte title and 300 bytes of scrambled text.
// Fields nobody assigned stay 0x00.
struct CardRecord {
  std::array<char, format::kRecordSize> bytes{};

  std::string_view Title() const { return {bytes.data(), format::kTitleSize}; }
  std::string_view Contents() const {
    return {bytes.data() + format::kTitleSize, format::kContentsSize};
  }
  // Left-aligned, filled up with spaces, cut after the field's size.
  void SetTitle(std::string_view text);
  void SetContents(std::string_view text);
  void SetTitleBytes(const std::array<char, format::kTitleSize>& title);
};

using TitleField = std::array<char, format::kTitleSize>;

// A card record file whose size is not a whole number of records. The whole records before the
// rest come with it, so that a listing can show them before it says what was left out.
class PartialRecordFile : public FileError {
 public:
  PartialRecordFile(std::filesystem::path path, std::size_t size, std::vector<CardRecord> whole);

  const std::vector<CardRecord>& whole_records() const noexcept { return *whole_records_; }

 private:
  // Shared, since an exception is copied as it is thrown and caught.
  std::shared_ptr<const std::vector<CardRecord>> whole_records_;
};

// Every record of a card record file, read whole. Throws FileError naming the file where it is
// missing, a folder or unreadable, and PartialRecordFile where it is not whole records.
std::vector<CardRecord> ReadRecordFile(const std::filesystem::path& file);
// The same for the bytes of such a file, already read; `shown` names them in errors.
std::vector<CardRecord> ReadRecords(std::span<const std::uint8_t> bytes,
                                    const std::filesystem::path& shown);

}  // namespace pandrel
