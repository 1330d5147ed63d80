#pragma once

// The bitmap layouts that Cardfile pictures and OLE 1.0 presentations come in, read into a
// Raster that points into the Cardfile's bytes; and the PNG writer over such a Raster.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "pandrel/extraction.h"

namespace pandrel::bitmaps {

// The widest and tallest picture made into a PNG; larger declared sizes are kept as bytes.
inline constexpr std::int64_t kLargestSide = 65535;

// A Cardfile picture: rows of ((width + 15) / 16) * 2 bytes, top row first. Nullopt with `why`
// when the block does not hold what the size declares.
std::optional<Raster> ReadCardPicture(const PictureParts& picture, std::string& why);

// A device-independent bitmap (a header, a colour table, the rows) at `range`. `pixels_at`, when
// given, is where the rows begin, as a BMP file's header says.
std::optional<Raster> ReadDib(std::span<const std::uint8_t> bytes, ByteRange range,
                              std::optional<std::int64_t> pixels_at, std::string& why);

// A BMP file: a 14-byte file header, then a device-independent bitmap.
std::optional<Raster> ReadBmpFile(std::span<const std::uint8_t> bytes, ByteRange range,
                                  std::string& why);

// A Windows 3 device-dependent bitmap (type, width, height, bytes a row, planes and bits a
// pixel, then the rows top first); only monochrome ones have colours without a device.
std::optional<Raster> ReadDeviceBitmap(std::span<const std::uint8_t> bytes, ByteRange range,
                                       std::string& why);

// Writes the raster as a PNG to `out`. False with `why` when libpng fails.
bool WritePng(std::FILE* out, std::span<const std::uint8_t> bytes, const Raster& raster,
              std::string& why);

// The 14-byte header of a BMP file whose bitmap of `size` bytes has its rows at `pixels`.
std::string BmpFileHeader(std::int64_t size, std::int64_t pixels);

// The 22-byte header that lets viewers open a bare Windows metafile: its size in 0.01 mm.
std::string PlaceableMetafileHeader(std::int64_t width, std::int64_t height);

}  // namespace pandrel::bitmaps
