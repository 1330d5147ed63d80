/*
 * Checks what a bitmap declares against the block it lies in and describes its pixels as a Raster:
 * where the top row starts, how far it is to the next one, and the colours. No pixels are copied;
 * the offsets count from the start of the whole Cardfile, so a Raster is of use only together with
 * those bytes. A reader that refuses returns nullopt and leaves the reason in `why`, which the
 * extraction puts into its notes. ReadBmpFile steps over the file header and leaves the rest to
 * ReadDib. The last two functions go the other way and build the headers that a bare bitmap or
 * metafile needs to stand as a file.
 */
#include "bitmaps.h"

#include <algorithm>
#include <vector>

#include "pandrel/cardfile_layout.h"

namespace pandrel::bitmaps {
namespace {

std::string Size(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + " x " + std::to_string(height) + " pixels";
}

// Whether `rows` rows of `row_bytes` fit between `first` and the end of `range`; a reason when
// they do not.
bool RowsFit(ByteRange range, std::int64_t first, std::int64_t row_bytes, std::int64_t rows,
             std::int64_t width, std::int64_t height, std::string& why) {
  // Negative when `first` lies beyond the block, which the message then gives as 0 bytes.
  const std::int64_t available = range.offset + range.size - first;
  // Both factors are at most kLargestSide times a small number: no overflow.
  const std::int64_t needed = row_bytes * rows;
  // Rows that start before the block need a test of their own, because `available` then comes out
  // larger than the block.
  if (first < range.offset || available < needed) {
    why = "its declared size of " + Size(width, height) + " needs " + std::to_string(needed) +
          " bytes, but its block holds " + std::to_string(std::max<std::int64_t>(available, 0));
    return false;
  }
  return true;
}

// Lets through sides from 1 to kLargestSide. The readers call it before they multiply by a width
// or height, which keeps those products far inside 64 bits.
bool SidesFit(std::int64_t width, std::int64_t height, std::string& why) {
  if (width <= 0 || height <= 0) {
    why = "its declared size of " + Size(width, height) + " is empty";
    return false;
  }
  if (width > kLargestSide || height > kLargestSide) {
    why = "its declared size of " + Size(width, height) + " is larger than any picture of its time";
    return false;
  }
  return true;
}

}  // namespace

std::optional<Raster> ReadCardPicture(const PictureParts& picture, std::string& why) {
  if (!SidesFit(picture.width, picture.height, why)) return std::nullopt;
  // One bit a pixel, padded to 16 bits: a width of 17 gives 32 / 16 * 2 = 4 bytes.
  const std::int64_t row_bytes = (picture.width + 15) / 16 * 2;
  if (!RowsFit(picture.bitmap, picture.bitmap.offset, row_bytes, picture.height, picture.width,
               picture.height, why)) {
    return std::nullopt;
  }
  Raster raster;
  raster.width = picture.width;
  raster.height = picture.height;
  raster.first_row = picture.bitmap.offset;
  raster.row_step = row_bytes;
  return raster;
}

std::optional<Raster> ReadDib(std::span<const std::uint8_t> bytes, ByteRange range,
                              std::optional<std::int64_t> pixels_at, std::string& why) {
  constexpr std::int64_t kCoreHeader = 12;
  constexpr std::int64_t kInfoHeader = 40;
  // Offsets in these two helpers count from the start of the block, not of the Cardfile.
  const auto has = [&](std::int64_t offset, std::int64_t size) {
    return offset >= 0 && size >= 0 && offset + size <= range.size;
  };
  // Checks nothing itself: the reads below are covered by has(0, 4) and then by has(0,
  // header_size).
  const auto field = [&](std::int64_t offset, int size) {
    return LittleEndianAt(bytes, range.offset + offset, size);
  };
  if (!has(0, 4)) {
    why = "its bitmap header is cut short";
    return std::nullopt;
  }
  const std::int64_t header_size = field(0, 4);
  const bool core = header_size == kCoreHeader;
  // Either exactly 12 bytes or at least 40. Longer headers pass too, as their first 40 bytes hold
  // the same fields.
  if ((!core && header_size < kInfoHeader) || !has(0, header_size)) {
    why = "its bitmap header of " + std::to_string(header_size) + " bytes is not one of a bitmap";
    return std::nullopt;
  }
  Raster raster;
  std::int64_t height = 0;
  int bit_count = 0;
  std::uint32_t compression = 0;
  std::int64_t colours_used = 0;
  // The short header has 2-byte sides and no fields for compression or colours used, so those stay
  // 0.
  if (core) {
    raster.width = field(4, 2);
    height = field(6, 2);
    bit_count = static_cast<int>(field(10, 2));
  } else {
    raster.width = static_cast<std::int32_t>(field(4, 4));
    // The 4-byte sides are signed: without the cast a height of -100 would read as 4294967196 and
    // be refused. A negative height means that the top row is stored first.
    height = static_cast<std::int32_t>(field(8, 4));
    bit_count = static_cast<int>(field(14, 2));
    compression = field(16, 4);
    colours_used = field(32, 4);
  }
  const bool top_down = height < 0;
  raster.height = top_down ? -height : height;
  if (!SidesFit(raster.width, raster.height, why)) return std::nullopt;
  // Bit-field layouts (method 3) end here as well, which is why 16 bits a pixel can be taken as
  // 5-5-5 below.
  if (compression != 0) {
    why = "its bitmap is compressed (method " + std::to_string(compression) +
          "), which is kept as it stands";
    return std::nullopt;
  }
  switch (bit_count) {
    case 1:
    case 4:
    case 8:
      raster.pixels = Raster::Pixels::Indexed;
      break;
    case 16:
      raster.pixels = Raster::Pixels::Rgb555;
      break;
    case 24:
      raster.pixels = Raster::Pixels::Bgr24;
      break;
    case 32:
      raster.pixels = Raster::Pixels::Bgrx32;
      break;
    default:
      why = "its bitmap has " + std::to_string(bit_count) + " bits a pixel";
      return std::nullopt;
  }
  raster.bits_per_pixel = bit_count;
  std::int64_t table_end = header_size;
  if (raster.pixels == Raster::Pixels::Indexed) {
    const std::int64_t largest = std::int64_t{1} << bit_count;
    // A count of 0 stands for a full table, 256 entries at 8 bits; a count above that is cut to
    // it.
    const std::int64_t entries =
        colours_used == 0 ? largest : std::min<std::int64_t>(colours_used, largest);
    // Entries after the short header have no fourth, unused byte.
    const std::int64_t entry_size = core ? 3 : 4;
    if (!has(header_size, entries * entry_size)) {
      why = "its colour table runs past its block";
      return std::nullopt;
    }
    // Every index a row can hold has a colour, black for those the table leaves out.
    raster.palette.assign(static_cast<std::size_t>(largest) * 3, 0);
    for (std::int64_t i = 0; i < entries; ++i) {
      const std::int64_t at = range.offset + header_size + i * entry_size;
      for (int channel = 0; channel < 3; ++channel) {
        // Entries are stored blue, green, red; counting down from at + 2 puts red first in the
        // palette.
        raster.palette[static_cast<std::size_t>(i * 3 + channel)] =
            bytes[static_cast<std::size_t>(at + 2 - channel)];
      }
    }
    table_end = header_size + entries * entry_size;
  }
  // Rows are padded to 32 bits: 10 pixels of 24 bits are 240 bits, so (240 + 31) / 32 * 4 = 32
  // bytes.
  const std::int64_t row_bytes = (raster.width * bit_count + 31) / 32 * 4;
  // `pixels_at` counts from the bitmap header and may be negative or too large; RowsFit turns such
  // a start away.
  const std::int64_t pixels = range.offset + pixels_at.value_or(table_end);
  if (!RowsFit(range, pixels, row_bytes, raster.height, raster.width, raster.height, why)) {
    return std::nullopt;
  }
  // Rows stored bottom first are walked backwards: 3 rows of 8 bytes at 100 give first_row 116 and
  // a step of -8, so 116, 108, 100.
  raster.first_row = top_down ? pixels : pixels + row_bytes * (raster.height - 1);
  raster.row_step = top_down ? row_bytes : -row_bytes;
  return raster;
}

std::optional<Raster> ReadBmpFile(std::span<const std::uint8_t> bytes, ByteRange range,
                                  std::string& why) {
  constexpr std::int64_t kFileHeader = 14;
  // The size is tested first, so that the two bytes are read only where the block has them.
  if (range.size < kFileHeader || bytes[static_cast<std::size_t>(range.offset)] != 'B' ||
      bytes[static_cast<std::size_t>(range.offset + 1)] != 'M') {
    // PlanNative compares this text word for word to decide whether to try a bitmap without a file
    // header; a change here has to be made there too.
    why = "it is not a BMP file";
    return std::nullopt;
  }
  const std::int64_t pixels_at = LittleEndianAt(bytes, range.offset + 10, 4);
  const ByteRange dib{range.offset + kFileHeader, range.size - kFileHeader};
  // An offset of 0 is what some writers leave: the rows then follow the colour table.
  std::optional<std::int64_t> rows;
  // The file header counts from its own start, ReadDib from the bitmap after it: 62 becomes 48, a
  // 40-byte header and two 4-byte colours.
  if (pixels_at != 0) rows = pixels_at - kFileHeader;
  return ReadDib(bytes, dib, rows, why);
}

std::optional<Raster> ReadDeviceBitmap(std::span<const std::uint8_t> bytes, ByteRange range,
                                       std::string& why) {
  constexpr std::int64_t kHeader = 10;
  if (range.size < kHeader) {
    why = "its bitmap header is cut short";
    return std::nullopt;
  }
  Raster raster;
  raster.width = LittleEndianAt(bytes, range.offset + 2, 2);
  raster.height = LittleEndianAt(bytes, range.offset + 4, 2);
  const std::int64_t row_bytes = LittleEndianAt(bytes, range.offset + 6, 2);
  const int planes = bytes[static_cast<std::size_t>(range.offset + 8)];
  const int bits = bytes[static_cast<std::size_t>(range.offset + 9)];
  if (!SidesFit(raster.width, raster.height, why)) return std::nullopt;
  if (planes != 1 || bits != 1) {
    why = "its bitmap has " + std::to_string(planes) + " planes of " + std::to_string(bits) +
          " bits a pixel, whose colours belong to a display";
    return std::nullopt;
  }
  // The row length is declared, not worked out, so it has to be held against the width: 2 bytes
  // carry 16 pixels, too few for a width of 17.
  if (row_bytes * 8 < raster.width) {
    why = "its rows of " + std::to_string(row_bytes) + " bytes are too short for its width of " +
          std::to_string(raster.width);
    return std::nullopt;
  }
  if (!RowsFit(range, range.offset + kHeader, row_bytes, raster.height, raster.width, raster.height,
               why)) {
    return std::nullopt;
  }
  raster.first_row = range.offset + kHeader;
  raster.row_step = row_bytes;
  return raster;
}

// `size` and `pixels` count from the bitmap's start and get the 14 bytes of this header added:
// 1000 and 48 are written as 1014 and 62.
std::string BmpFileHeader(std::int64_t size, std::int64_t pixels) {
  constexpr std::int64_t kFileHeader = 14;
  std::string header = "BM";
  // Lowest byte first, whatever the byte order of the machine.
  const auto put = [&header](std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) header += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  put(static_cast<std::uint64_t>(kFileHeader + size), 4);
  put(0, 4);
  put(static_cast<std::uint64_t>(kFileHeader + pixels), 4);
  return header;
}

std::string PlaceableMetafileHeader(std::int64_t width, std::int64_t height) {
  constexpr std::uint32_t kKey = 0x9AC6CDD7;
  constexpr std::int64_t kUnitsPerInch = 2540;  // 0.01 mm
  // Gives a side the 16-bit field can take: -1000 becomes 1000, 0 becomes one inch (2540) so that
  // the picture has an extent, and anything above 32767 is cut to that.
  const auto side = [](std::int64_t value) {
    value = value < 0 ? -value : value;
    return static_cast<std::uint16_t>(value == 0 ? kUnitsPerInch
                                                 : std::min<std::int64_t>(value, 32767));
  };
  const std::uint16_t words[10] = {static_cast<std::uint16_t>(kKey & 0xFFFF),
                                   static_cast<std::uint16_t>(kKey >> 16),
                                   0,  // no metafile handle
                                   0,
                                   0,
                                   side(width),
                                   side(height),
                                   static_cast<std::uint16_t>(kUnitsPerInch),
                                   0,
                                   0};
  // The checksum is the exclusive or of the ten words before it; as the eleventh word it brings
  // the header to 22 bytes.
  std::uint16_t checksum = 0;
  std::string header;
  for (const std::uint16_t word : words) {
    checksum ^= word;
    header += static_cast<char>(word & 0xFF);
    header += static_cast<char>(word >> 8);
  }
  header += static_cast<char>(checksum & 0xFF);
  header += static_cast<char>(checksum >> 8);
  return header;
}

}  // namespace pandrel::bitmaps
