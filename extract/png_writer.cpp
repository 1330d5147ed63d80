// The PNG writer, over libpng; the Windows build, which has no libpng, goes without it.

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "bitmaps.h"

namespace pandrel::bitmaps {
namespace {

// Carries an error out of libpng: WritePng owns it, WritePngRows sets `jump`, OnPngError fills
// `message` and jumps back, and WritePng then hands the message to its caller.
struct PngFailure {
  std::jmp_buf jump;
  char message[256];
};

// libpng requires that its error handler never return, hence the jump. The message is copied
// first, cut to 255 characters and a terminating zero.
void OnPngError(png_structp png, png_const_charp message) {
  auto* failure = static_cast<PngFailure*>(png_get_error_ptr(png));
  std::snprintf(failure->message, sizeof failure->message, "%s", message);
  std::longjmp(failure->jump, 1);
}

// Passed instead of null, for which libpng would print its warnings to stderr.
void OnPngWarning(png_structp, png_const_charp) {}

// One row in the PNG's own layout: `row` itself where the bytes already are in it, else
// converted into `converted`.
const std::uint8_t* PngRow(const std::uint8_t* row, const Raster& raster, std::uint8_t* converted) {
  const auto width = static_cast<std::size_t>(raster.width);
  switch (raster.pixels) {
    case Raster::Pixels::Gray1:
    case Raster::Pixels::Indexed:
      return row;
    case Raster::Pixels::Bgr24:
    case Raster::Pixels::Bgrx32: {
      const std::size_t step = raster.pixels == Raster::Pixels::Bgr24 ? 3 : 4;
      for (std::size_t x = 0; x < width; ++x) {
        // PNG wants red first, so the outer bytes change places: 10, 20, 30 becomes 30, 20, 10.
        // With a step of 4 the unused byte is passed over.
        converted[3 * x] = row[step * x + 2];
        converted[3 * x + 1] = row[step * x + 1];
        converted[3 * x + 2] = row[step * x];
      }
      return converted;
    }
    case Raster::Pixels::Rgb555:
      for (std::size_t x = 0; x < width; ++x) {
        const unsigned value = unsigned{row[2 * x]} | (unsigned{row[2 * x + 1]} << 8U);
        // Red, green and blue sit at shifts 10, 5 and 0; the top bit is masked away.
        for (int channel = 0; channel < 3; ++channel) {
          const unsigned five = (value >> (10 - 5 * channel)) & 0x1F;
          // Repeating the top three bits below the five spreads 0..31 over the whole 0..255: 31
          // gives 248 | 7 = 255, 16 gives 128 | 4 = 132.
          converted[3 * x + static_cast<std::size_t>(channel)] =
              static_cast<std::uint8_t>((five << 3) | (five >> 2));
        }
      }
      return converted;
  }
  return row;
}

// Everything libpng can jump out of lives in plain storage made before the jump is set: no
// destructor is ever skipped.
bool WritePngRows(std::FILE* out, const std::uint8_t* bytes, const Raster& raster,
                  std::uint8_t* converted, PngFailure& failure) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, OnPngError, OnPngWarning);
  if (png == nullptr) {
    std::snprintf(failure.message, sizeof failure.message, "libpng could not start");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // A null `info` skips setjmp. After a jump control comes back here with 1 and `message` already
  // filled, so only the null case writes its own. `info` is not changed between setjmp and a jump,
  // so its value still holds for the cleanup.
  if (info == nullptr || setjmp(failure.jump) != 0) {
    png_destroy_write_struct(&png, info == nullptr ? nullptr : &info);
    if (info == nullptr) std::snprintf(failure.message, sizeof failure.message, "out of memory");
    return false;
  }
  png_init_io(png, out);
  const bool indexed = raster.pixels == Raster::Pixels::Indexed;
  const bool gray = raster.pixels == Raster::Pixels::Gray1;
  const int depth = indexed || gray ? raster.bits_per_pixel : 8;
  const int colour = indexed ? PNG_COLOR_TYPE_PALETTE
                     : gray  ? PNG_COLOR_TYPE_GRAY
                             : PNG_COLOR_TYPE_RGB;
  png_set_IHDR(png, info, static_cast<png_uint_32>(raster.width),
               static_cast<png_uint_32>(raster.height), depth, colour, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (indexed) {
    // A plain array, as a jump may leave this block; it has room for a `raster.palette` of at most
    // 768 bytes.
    png_color palette[256];
    const int entries = static_cast<int>(raster.palette.size() / 3);
    for (int i = 0; i < entries; ++i) {
      palette[i] = {raster.palette[static_cast<std::size_t>(3 * i)],
                    raster.palette[static_cast<std::size_t>(3 * i + 1)],
                    raster.palette[static_cast<std::size_t>(3 * i + 2)]};
    }
    png_set_PLTE(png, info, palette, entries);
  }
  png_write_info(png, info);
  for (std::int64_t y = 0; y < raster.height; ++y) {
    // Rows go out top first. A bottom-up bitmap of three 4-byte rows at offset 0 has first_row 8
    // and row_step -4, so reads 8, 4, 0. Offsets are not checked here: the raster must lie within
    // the bytes.
    png_write_row(png, PngRow(bytes + raster.first_row + y * raster.row_step, raster, converted));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(std::FILE* out, std::span<const std::uint8_t> bytes, const Raster& raster,
              std::string& why) {
  const bool converts =
      raster.pixels != Raster::Pixels::Gray1 && raster.pixels != Raster::Pixels::Indexed;
  // Three bytes a pixel for one row, reused for each; empty for the layouts PngRow returns
  // untouched. Held here, outside the function that is jumped into, it is freed normally after a
  // failure.
  std::vector<std::uint8_t> converted(converts ? static_cast<std::size_t>(raster.width) * 3 : 0);
  PngFailure failure{};
  if (WritePngRows(out, bytes.data(), raster, converted.data(), failure)) return true;
  why = failure.message;
  return false;
}

}  // namespace pandrel::bitmaps
