#pragma once

// What kind of Cardfile a file is, where its count and its index lie, and the reading of its
// little-endian fields: every reader of a Cardfile's bytes starts here.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pandrel/cardfile.h"
#include "pandrel/cardfile_format.h"

namespace pandrel {

enum class CardfileFormat {
  Mgc,      // Windows 3.0 and 3.1, pictures only
  Rrg,      // Windows 3.1 with OLE 1.0 objects
  Dko,      // the later Unicode Cardfile: recognised, not read
  Unknown,  // not a Cardfile
};

// MGC when the first three bytes, spaces around them ignored and bytes past the end of a short
// file counted as 0, are "MGC"; RRG and DKO by their first three bytes.
CardfileFormat IdentifyCardfile(std::span<const std::uint8_t> bytes);
// Reads only the first bytes. Throws FileError when the file cannot be read.
CardfileFormat IdentifyCardfile(const std::filesystem::path& path);
std::string_view FormatName(CardfileFormat format);  // "MGC", "RRG", "DKO", "unknown"
// MGC and RRG: the formats this program reads.
inline bool IsReadableFormat(CardfileFormat format) {
  return format == CardfileFormat::Mgc || format == CardfileFormat::Rrg;
}

// Where a Cardfile format keeps its card count and its index.
struct CardfileLayout {
  std::size_t count_offset = format::kCardCountOffset;
  std::size_t index_offset = format::kIndexOffset;
};
inline constexpr CardfileLayout kMgcLayout{};
inline constexpr CardfileLayout kRrgLayout{format::kObjectCardCountOffset,
                                           format::kObjectIndexOffset};

// Where the count and the index lie in a format: MGC for anything but RRG.
CardfileLayout LayoutOf(CardfileFormat format);

// The `size`-byte little-endian number at the 0-based `offset`, bytes outside `bytes` counting as
// 0, as the import passes read past the end.
// Inline, since the structure reader reads several fields of every card through it.
inline std::uint32_t LittleEndianAt(std::span<const std::uint8_t> bytes, std::int64_t offset,
                                    int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    const std::int64_t at = offset + i;
    const bool inside = at >= 0 && at < static_cast<std::int64_t>(bytes.size());
    value = (value << 8) | (inside ? bytes[static_cast<std::size_t>(at)] : 0U);
  }
  return value;
}

// The number of cards the index announces: the 16-bit little-endian count after the signature.
std::int64_t ReadCardCount(const Cardfile& cardfile);
// The same count at another offset, as the object format keeps it.
std::int64_t ReadCardCount(const Cardfile& cardfile, std::size_t count_offset);

// The entries of a card index, 52 bytes apart from `index_offset`, found by card number.
class CardIndex {
 public:
  CardIndex(std::span<const std::uint8_t> bytes, std::int64_t index_offset)
      : bytes_(bytes), index_offset_(index_offset) {}

  // Where card `number`'s entry starts, 0-based; the entry may lie past the end.
  std::int64_t EntryOffset(std::int64_t number) const {
    return index_offset_ + static_cast<std::int64_t>(format::kIndexEntrySize) * (number - 1);
  }
  // Where the entries of `cards` cards end: no card's data lies before it.
  std::int64_t End(std::int64_t cards) const { return EntryOffset(cards + 1); }
  // The offset of the card's data block, 0 for bytes past the end.
  std::int64_t DataOffset(std::int64_t number) const {
    return LittleEndianAt(
        bytes_, EntryOffset(number) + static_cast<std::int64_t>(format::kEntryDataOffset), 4);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t index_offset_;
};

// Reads little-endian fields forward from an offset and never past the end of the bytes: a
// field that would reach beyond them fails, and the caller names what ran out.
class FieldReader {
 public:
  FieldReader(std::span<const std::uint8_t> bytes, std::int64_t offset)
      : bytes_(bytes), offset_(offset) {}

  std::int64_t offset() const { return offset_; }
  std::int64_t Remaining() const { return static_cast<std::int64_t>(bytes_.size()) - offset_; }

  bool Skip(std::int64_t count) {
    if (count < 0 || count > Remaining()) return false;
    offset_ += count;
    return true;
  }
  std::optional<std::uint32_t> Number(int size) {
    if (Remaining() < size) return std::nullopt;
    const std::uint32_t value = LittleEndianAt(bytes_, offset_, size);
    offset_ += size;
    return value;
  }
  // [MS-OLEDS] LengthPrefixedAnsiString: a 4-byte length, then that many bytes, the last a 0.
  std::optional<std::string> AnsiString();

 private:
  std::span<const std::uint8_t> bytes_;
  std::int64_t offset_;
};

}  // namespace pandrel
