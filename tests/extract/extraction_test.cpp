// Keeping every card whole in a folder: the pictures decoded back equal the bits built, each
// text equals the card's whole text, every object gives its files, names stay in the folder,
// and the folder is written whole or not at all.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <set>

#include "extract_support.h"
#include "pandrel/cardfile.h"
#include "pandrel/file_error.h"
#include "table_rows.h"

namespace pandrel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using pandrel::testing::PrintTo;
using testing::CardfileBuilder;
using testing::DecodedPng;
using testing::DecodePng;
using testing::KeptFolder;
using testing::ObjectCard;
using testing::ObjectKind;
using testing::ObjectSpec;
using testing::PlainCard;
using testing::PresentationSpec;
using testing::RowName;
using testing::TempFolder;
using testing::WithPicture;

using Rgb = std::array<std::uint8_t, 3>;
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kBlack{0, 0, 0};

// Appends the low byte first, as all the multi-byte numbers built here are stored: 2835 in 4 bytes
// becomes 13 0B 00 00. Bytes of the value above the given size are dropped.
void Put(std::string& out, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// ---------------------------------------------------------------------------------------------
// Cardfile pictures.

enum class Fill { White, Black, Pattern };

struct PictureRow {
  // Becomes part of the test's name, where GoogleTest takes only letters, digits and underscores.
  std::string name;
  std::uint16_t width;
  std::uint16_t height;
  Fill fill;
};

// Five widths, two heights and three fills give 30 rows. The widths lie around the 16-bit word to
// which rows are padded: 1, 15 and 16 pixels take 2 bytes, 17 take 4 and 200 take 26.
std::vector<PictureRow> PictureRows() {
  std::vector<PictureRow> rows;
  for (const int width : {1, 15, 16, 17, 200}) {
    for (const int height : {1, 37}) {
      for (const auto& [fill, fill_name] :
           {std::pair{Fill::White, "white"}, {Fill::Black, "black"}, {Fill::Pattern, "pattern"}}) {
        rows.push_back(
            {"w" + std::to_string(width) + "_h" + std::to_string(height) + "_" + fill_name,
             static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), fill});
      }
    }
  }
  return rows;
}

class CardPicture : public ::testing::TestWithParam<PictureRow> {};

TEST_P(CardPicture, DecodesBackToTheBitsBuilt) {
  const PictureRow& row = GetParam();
  const std::size_t stride = (row.width + 15u) / 16 * 2;
  std::string bitmap(stride * row.height, '\0');
  // The pattern adds 11 for each row on top of 37 for each byte, so exchanged rows or bytes show
  // up. At width 17 a row has 4 bytes: the first row starts 0, 37, 74, and the second starts with
  // 4 * 37 + 11 = 159. Padding bits get the pattern too, though no pixel is compared with them.
  for (std::size_t i = 0; i < bitmap.size(); ++i) {
    bitmap[i] = row.fill == Fill::White   ? '\xFF'
                : row.fill == Fill::Black ? '\0'
                                          : static_cast<char>((i * 37 + i / stride * 11) & 0xFF);
  }
  KeptFolder kept;
  // The picture is on the second card, so a picture attached to the wrong card, or numbered from
  // the wrong start, is noticed as well.
  ASSERT_NO_THROW(testing::Keep(
      CardfileBuilder()
          .Card(PlainCard("Before", "no picture"))
          .Card(WithPicture(PlainCard("Logo", "the logo"), bitmap, row.width, row.height))
          .Build(),
      kept));
  // The index counts cards from 0 and the file names from 1, hence [1] and "002".
  const json& picture = kept.index["cards"][1]["picture"];
  ASSERT_EQ(picture["file"], "002 Logo.png") << kept.index.dump();
  EXPECT_EQ(picture["width"], row.width);
  EXPECT_EQ(picture["height"], row.height);
  // A card without a picture has a null here, not an empty object.
  EXPECT_TRUE(kept.index["cards"][0]["picture"].is_null());

  const DecodedPng png = DecodePng(kept.folder / "002 Logo.png");
  ASSERT_EQ(png.error, "");
  ASSERT_EQ(png.width, row.width);
  ASSERT_EQ(png.height, row.height);
  for (std::uint32_t y = 0; y < row.height; ++y) {
    for (std::uint32_t x = 0; x < row.width; ++x) {
      // The leftmost pixel is the highest bit of its byte: pixel 9 is in byte 1, moved down by 7 -
      // 1 = 6. Rows are stored top first, so y needs no turning round.
      const auto byte = static_cast<unsigned char>(bitmap[y * stride + x / 8]);
      const bool white = ((byte >> (7 - x % 8)) & 1) != 0;
      // An ASSERT, so that a wrongly decoded picture stops at its first pixel instead of reporting
      // up to 200 * 37 = 7400 of them.
      ASSERT_EQ(png.At(x, y), white ? kWhite : kBlack) << "at " << x << ", " << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, CardPicture, ::testing::ValuesIn(PictureRows()), RowName());

// A size that needs more bytes than the block holds is said, and the rest of the card and the
// other cards are kept; so is a size of nothing.
TEST(CardPictureFaults, ADeclaredSizeTheBlockCannotHoldIsReportedNotExtracted) {
  // The first size needs 8192 * 65535 bytes and has 64; done in 16 bits, its 65535 + 15 would wrap
  // round to 14. The second misses by one row, 2 * 9 = 18 bytes against 16. The third has enough
  // bytes but no width.
  for (const auto& [width, height, bytes] :
       {std::tuple{std::uint16_t{65535}, std::uint16_t{65535}, std::size_t{64}},
        {std::uint16_t{16}, std::uint16_t{9}, std::size_t{16}},
        {std::uint16_t{0}, std::uint16_t{4}, std::size_t{8}}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    KeptFolder kept;
    ASSERT_NO_THROW(testing::Keep(CardfileBuilder()
                                      .Card(WithPicture(PlainCard("Big", "kept text"),
                                                        std::string(bytes, '\x55'), width, height))
                                      .Card(PlainCard("After", "after"))
                                      .Build(),
                                  kept));
    // No PNG is listed, not even an empty one, and the card after the faulty one keeps its own
    // number.
    EXPECT_EQ(kept.Names(), (std::vector<std::string>{"001 Big.txt", "002 After.txt", "index.html",
                                                      "index.json"}));
    const json& card = kept.index["cards"][0];
    EXPECT_TRUE(card["picture"]["file"].is_null());
    // Asserted because indexing a constant JSON array beyond its end is undefined.
    ASSERT_EQ(card["notes"].size(), 1u);
    EXPECT_NE(card["notes"][0].get<std::string>().find("its picture is not extracted"),
              std::string::npos);
    EXPECT_EQ(kept.Read("001 Big.txt"), "kept text");
  }
}

// ---------------------------------------------------------------------------------------------
// Device-independent bitmaps, as presentations and inside Paintbrush's BMP files.

struct DibSpec {
  int bits = 24;
  bool top_down = false;
  bool core_header = false;
};

// The 3 x 2 picture every bitmap row holds: red, green, blue over white, black, grey.
const Rgb kPixels[2][3] = {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}},
                           {{255, 255, 255}, {0, 0, 0}, {128, 128, 128}}};

// Builds header, colour table and rows one after the other, without a file header. Up to 8 bits
// the six pixels become the first six palette entries in reading order, so a pixel's index is its
// own place in the picture. From 16 bits on there is no palette and the rows follow the header
// directly.
std::string Dib(const DibSpec& spec) {
  const int width = 3;
  const int height = 2;
  std::vector<Rgb> palette;
  if (spec.bits <= 8) {
    for (const auto& line : kPixels) palette.insert(palette.end(), line, line + 3);
    // The older header has no count of colours: its table is always whole.
    if (spec.core_header) palette.resize(std::size_t{1} << spec.bits, Rgb{});
  }
  std::string out;
  if (spec.core_header) {
    Put(out, 12, 4);
    Put(out, width, 2);
    Put(out, height, 2);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint64_t>(spec.bits), 2);
  } else {
    Put(out, 40, 4);
    Put(out, width, 4);
    // Stored top first, the height is -2, written through the unsigned cast as FE FF FF FF.
    Put(out, static_cast<std::uint32_t>(spec.top_down ? -height : height), 4);
    Put(out, 1, 2);
    Put(out, static_cast<std::uint64_t>(spec.bits), 2);
    Put(out, 0, 4);  // uncompressed
    Put(out, 0, 4);
    Put(out, 2835, 4);
    Put(out, 2835, 4);
    // Gives 6 with a palette and 0 without. A reader needs the 6 to find the rows, since the table
    // is shorter than the bit depth allows.
    Put(out, palette.size(), 4);
    Put(out, 0, 4);
  }
  // Colours are stored blue, green, red. The newer header's entries have a fourth byte and the
  // older one's do not, so an entry takes 4 or 3 bytes.
  for (const Rgb& colour : palette) {
    out += static_cast<char>(colour[2]);
    out += static_cast<char>(colour[1]);
    out += static_cast<char>(colour[0]);
    if (!spec.core_header) out += '\0';
  }
  // Rows are padded to 4 bytes: three pixels of 24 bits use 9 bytes and take (72 + 31) / 32 * 4 =
  // 12, and of 4 bits use 2 and take 4.
  const std::size_t stride = static_cast<std::size_t>((width * spec.bits + 31) / 32 * 4);
  for (int stored = 0; stored < height; ++stored) {
    // Unless top_down is set the bottom row comes first, so stored row 0 is picture row 1.
    const int y = spec.top_down ? stored : height - 1 - stored;
    std::string row(stride, '\0');
    for (int x = 0; x < width; ++x) {
      const Rgb& colour = kPixels[y][x];
      const int index = y * 3 + x;
      switch (spec.bits) {
        case 4:
          // The left pixel of a pair goes into the high half of the byte, joined by OR because two
          // pixels share it. The lower picture row, indexes 3, 4 and 5, becomes 34 50.
          row[static_cast<std::size_t>(x / 2)] |= static_cast<char>(index << (x % 2 == 0 ? 4 : 0));
          break;
        case 8:
          row[static_cast<std::size_t>(x)] = static_cast<char>(index);
          break;
        case 16: {
          // Five bits a channel with red highest and the top bit unused. The grey 128 becomes 16
          // in each channel, together 0x4210, stored as 10 42.
          const auto value = static_cast<unsigned>(((colour[0] >> 3) << 10) |
                                                   ((colour[1] >> 3) << 5) | (colour[2] >> 3));
          row[static_cast<std::size_t>(2 * x)] = static_cast<char>(value & 0xFF);
          row[static_cast<std::size_t>(2 * x + 1)] = static_cast<char>(value >> 8);
          break;
        }
        // Serves 24 and 32 bits, with a step of 3 or 4 bytes. At 32 bits the fourth byte keeps the
        // 0 the row was filled with.
        default: {
          const std::size_t step = static_cast<std::size_t>(spec.bits / 8);
          for (std::size_t channel = 0; channel < 3; ++channel) {
            row[static_cast<std::size_t>(x) * step + channel] =
                static_cast<char>(colour[2 - channel]);
          }
        }
      }
    }
    out += row;
  }
  return out;
}

// Puts the 14-byte BMP file header in front of a bitmap. The parameter pixels is where the rows
// start inside dib, so the offset written is 14 more: 40 + 6 * 4 = 64 for the 8-bit bitmap becomes
// 78.
std::string BmpFile(const std::string& dib, std::size_t pixels) {
  std::string out = "BM";
  Put(out, 14 + dib.size(), 4);
  Put(out, 0, 4);
  Put(out, 14 + pixels, 4);
  return out + dib;
}

// The colour a 16-bit pixel of five bits a channel comes back as.
Rgb Through555(const Rgb& colour) {
  Rgb back{};
  for (std::size_t i = 0; i < 3; ++i) {
    const unsigned five = colour[i] >> 3;
    // The three highest of the five bits are repeated below them, so that 31 comes back as the
    // full 255. The grey 128 is 16 in five bits and returns as 128 + 4 = 132; 0 and 255 return
    // unchanged.
    back[i] = static_cast<std::uint8_t>((five << 3) | (five >> 2));
  }
  return back;
}

// What a row's PNGs must show: the 3 x 2 picture, with five bits a channel for 16-bit bitmaps,
// or the monochrome bitmap.
enum class Shows { Pixels, PixelsIn555, Monochrome };

// A failed ASSERT leaves only this helper, so the calling test goes on with its other files.
void ExpectMonochrome(const fs::path& png_file) {
  const DecodedPng png = DecodePng(png_file);
  ASSERT_EQ(png.error, "") << png_file;
  ASSERT_EQ(png.width, 16u);
  ASSERT_EQ(png.height, 2u);
  // The rows F0 0F and 00 FF, a 1 bit white.
  for (std::uint32_t x = 0; x < 16; ++x) {
    // F0 sets pixels 0 to 3 and 0F sets 12 to 15, which leaves the middle eight black.
    EXPECT_EQ(png.At(x, 0), x < 4 || x >= 12 ? kWhite : kBlack) << x;
    EXPECT_EQ(png.At(x, 1), x >= 8 ? kWhite : kBlack) << x;
  }
}

void ExpectThePixels(const fs::path& png_file, Shows shows) {
  if (shows == Shows::Monochrome) return ExpectMonochrome(png_file);
  // Only the 16-bit bitmap loses colour on the way; the palette, 24-bit and 32-bit forms must
  // return the exact pixels.
  const int bits = shows == Shows::PixelsIn555 ? 16 : 24;
  const DecodedPng png = DecodePng(png_file);
  ASSERT_EQ(png.error, "") << png_file;
  ASSERT_EQ(png.width, 3u);
  ASSERT_EQ(png.height, 2u);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 3; ++x) {
      const Rgb expected = bits == 16 ? Through555(kPixels[y][x]) : kPixels[y][x];
      EXPECT_EQ(png.At(x, y), expected) << png_file.filename() << " at " << x << ", " << y;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Objects of every kind and presentation.

std::string Metafile() {
  // The length 6 is needed because the literal holds zero bytes. The twelve letters are mere
  // filler: the tests ask only that these 18 bytes come through unchanged.
  return std::string("\x01\x00\x09\x00\x00\x03", 6) + std::string(12, 'm');
}

// The native data of a packaged file: header, label, source path, type 3, temporary path, data.
std::string Package(const std::string& label, const std::string& data,
                    const std::string& path = "C:\\TEMP\\PACKAGE.TMP") {
  // Each text ends with a zero byte, and the path also has its length in front, with that zero
  // byte counted: 19 + 1 = 20 for the default path. A wrong length would shift the data size and
  // the data behind it.
  std::string out;
  Put(out, 2, 2);
  out += label + '\0';
  out += "C:\\SOURCE\\" + label + '\0';
  Put(out, 0, 2);
  Put(out, 3, 2);
  Put(out, path.size() + 1, 4);
  out += path + '\0';
  Put(out, data.size(), 4);
  return out + data;
}

// One object, the files it must give and what the index and the page say about it. The text file,
// the page and the index itself are not listed in files, since every row has them.
struct ObjectRow {
  std::string name;
  ObjectSpec object;
  std::map<std::string, std::string> files;  // name -> contents; "" for a PNG, checked apart
  std::string kind;                          // in the index
  std::string page_picture;                  // the PNG the page shows
  Shows shows = Shows::Pixels;
};

ObjectSpec Object(ObjectKind kind, std::string class_name, std::string native,
                  std::optional<PresentationSpec> presentation) {
  ObjectSpec object;
  object.kind = kind;
  object.class_name = std::move(class_name);
  object.native = std::move(native);
  object.presentation = std::move(presentation);
  // The link's file and item are set for every kind, so the rows that are not linked also show
  // that the index then leaves the link null.
  object.topic = "C:\\PHOTOS\\HOUSE.BMP";
  object.item = "1 1 32 32";
  return object;
}

// The remaining fields keep their defaults; the two rows that need a registered name or a
// clipboard format set it afterwards.
PresentationSpec Presentation(std::string class_name, std::string data) {
  PresentationSpec presentation;
  presentation.class_name = std::move(class_name);
  presentation.data = std::move(data);
  return presentation;
}

std::string MonochromeBitmap() {
  // Type, 16 x 2 pixels, 2 bytes a row, 1 plane of 1 bit, then the rows top first.
  std::string out;
  Put(out, 0, 2);
  Put(out, 16, 2);
  Put(out, 2, 2);
  Put(out, 2, 2);
  out += '\x01';
  out += '\x01';
  // Ten bytes of header come before these two rows of 2 bytes. The length is given because of the
  // zero byte, and the pattern is the one ExpectMonochrome checks.
  return out + std::string("\xF0\x0F\x00\xFF", 4);
}

// Builds the 22-byte placeable header that an extracted metafile must have in front: ten words and
// their checksum. The metafile bytes follow untouched, so Metafile() gives a file of 22 + 18 = 40
// bytes.
std::string Wmf(const std::string& metafile) {
  // 32 x 32 in 0.01 mm, as the builder records every standard picture, at 2540 to the inch.
  std::string header;
  const std::uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, 32, 32, 2540, 0, 0};
  std::uint16_t checksum = 0;
  for (const std::uint16_t word : words) {
    Put(header, word, 2);
    // The checksum is the XOR of the ten words. The two 32s cancel each other, so it comes to CDD7
    // ^ 9AC6 ^ 09EC = 5EFD.
    checksum ^= word;
  }
  Put(header, checksum, 2);
  return header + metafile;
}

std::vector<ObjectRow> ObjectRows() {
  const std::string dib24 = Dib({});
  const std::string dib8 = Dib({8});
  // The rows start after the 40-byte header and six palette entries of 4 bytes.
  const std::string bmp8 = BmpFile(dib8, 40 + 6 * 4);
  const std::string wav("RIFF\x10\x00\x00\x00WAVEfmt ", 16);
  // A registered name instead of a known class: the bytes are expected unchanged, in a file that
  // carries this name.
  PresentationSpec registered = Presentation("MSDraw", "drawing bytes");
  registered.registered_name = "MSDraw Picture";
  PresentationSpec clipboard_dib = Presentation("Excel", Dib({4}));
  // This presentation is recognised by its clipboard format and not by its class name, and is
  // expected as a PNG like one of class DIB.
  clipboard_dib.clipboard_format = 8;
  // An object's own data is named "001 Card" with an ending, and its presentation gets
  // ".presentation" in between; a static object has nothing but its presentation, which takes the
  // plain name. Where both give a PNG, the page shows that of the object's own data. Bytes that
  // cannot be read as a picture are kept as a .bin file: the bitmap cut to 50 bytes has its
  // 40-byte header but only 10 of its 24 bytes of pixels.
  return {
      {"PaintbrushBmpWithDibPresentation",
       Object(ObjectKind::Embedded, "PBrush", bmp8, Presentation("DIB", dib24)),
       {{"001 Card.bmp", bmp8}, {"001 Card.png", ""}, {"001 Card.presentation.png", ""}},
       "embedded",
       "001 Card.png"},
      {"PaintbrushBitmapWithoutFileHeader",
       Object(ObjectKind::Embedded, "PBrush", dib24, std::nullopt),
       {{"001 Card.bmp", BmpFile(dib24, 40)}, {"001 Card.png", ""}},
       "embedded",
       "001 Card.png"},
      {"PaintbrushThatIsNoBitmap",
       Object(ObjectKind::Embedded, "PBrush", "not a bitmap", std::nullopt),
       {{"001 Card.PBrush.bin", "not a bitmap"}},
       "embedded",
       ""},
      {"SoundWithMetafilePresentation",
       Object(ObjectKind::Embedded, "SoundRec", wav, Presentation("METAFILEPICT", Metafile())),
       {{"001 Card.wav", wav}, {"001 Card.presentation.wmf", Wmf(Metafile())}},
       "embedded",
       ""},
      {"PackageUnderItsOwnName",
       Object(ObjectKind::Embedded, "Package", Package("README.TXT", "packaged\r\nbytes"),
              std::nullopt),
       {{"README.TXT", "packaged\r\nbytes"}},
       "embedded",
       ""},
      {"OtherClassWithRegisteredPresentation",
       Object(ObjectKind::Embedded, "WordDocument", "word bytes", registered),
       {{"001 Card.WordDocument.bin", "word bytes"},
        {"001 Card.presentation.MSDraw Picture.bin", "drawing bytes"}},
       "embedded",
       ""},
      {"OtherClassWithClipboardDib",
       Object(ObjectKind::Embedded, "ExcelWorksheet", "cells", clipboard_dib),
       {{"001 Card.ExcelWorksheet.bin", "cells"}, {"001 Card.presentation.png", ""}},
       "embedded",
       "001 Card.presentation.png"},
      {"LinkedWithBitmapPresentation",
       Object(ObjectKind::Linked, "PBrush", "", Presentation("BITMAP", MonochromeBitmap())),
       {{"001 Card.presentation.png", ""}},
       "linked",
       "001 Card.presentation.png",
       Shows::Monochrome},
      {"LinkedWithoutPresentation",
       Object(ObjectKind::Linked, "PBrush", "", std::nullopt),
       {},
       "linked",
       ""},
      {"StaticDibTopDown",
       Object(ObjectKind::Static, "", "", Presentation("DIB", Dib({24, true}))),
       {{"001 Card.png", ""}},
       "static",
       "001 Card.png"},
      {"StaticDib32",
       Object(ObjectKind::Static, "", "", Presentation("DIB", Dib({32}))),
       {{"001 Card.png", ""}},
       "static",
       "001 Card.png"},
      {"StaticDib16",
       Object(ObjectKind::Static, "", "", Presentation("DIB", Dib({16}))),
       {{"001 Card.png", ""}},
       "static",
       "001 Card.png",
       Shows::PixelsIn555},
      {"StaticDibCoreHeader",
       Object(ObjectKind::Static, "", "", Presentation("DIB", Dib({8, false, true}))),
       {{"001 Card.png", ""}},
       "static",
       "001 Card.png"},
      {"StaticMetafile",
       Object(ObjectKind::Static, "", "", Presentation("METAFILEPICT", Metafile())),
       {{"001 Card.wmf", Wmf(Metafile())}},
       "static",
       ""},
      {"StaticDibCutShortIsKeptAsItStands",
       Object(ObjectKind::Static, "", "", Presentation("DIB", Dib({}).substr(0, 50))),
       {{"001 Card.dib.bin", Dib({}).substr(0, 50)}},
       "static",
       ""},
  };
}

class ObjectFiles : public ::testing::TestWithParam<ObjectRow> {};

// Checks one object from four sides: the files in the folder, their contents, the index and the
// page. All four are compared with the same row, so a file written but not listed, or listed but
// not written, fails.
TEST_P(ObjectFiles, GiveTheirContentsAndPresentationAsFiles) {
  const ObjectRow& row = GetParam();
  KeptFolder kept;
  ASSERT_NO_THROW(testing::Keep(
      CardfileBuilder().ObjectFormat(1).Card(ObjectCard("Card", "the text", row.object)).Build(),
      kept));
  std::vector<std::string> expected = {"001 Card.txt", "index.html", "index.json"};
  for (const auto& [name, contents] : row.files) expected.push_back(name);
  // Names() is sorted, so the expected list must be too: "README.TXT" comes between "001 Card.txt"
  // and "index.html".
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept.Names(), expected);
  for (const auto& [name, contents] : row.files) {
    // PNGs are compared by their pixels, because the same picture can be compressed into different
    // bytes.
    if (name.ends_with(".png")) {
      ExpectThePixels(kept.folder / name, row.shows);
    } else {
      EXPECT_EQ(kept.Read(name), contents) << name;
    }
  }
  const json& card = kept.index["cards"][0];
  EXPECT_EQ(card["text"], "the text");
  EXPECT_EQ(card["object"]["kind"], row.kind);
  // Sets, because the order in which the index lists the files is left open. The text file must
  // not be among them, as it belongs to the card and not to the object.
  std::set<std::string> listed;
  for (const json& file : card["object"]["files"]) listed.insert(file.get<std::string>());
  std::set<std::string> made;
  for (const auto& [name, contents] : row.files) made.insert(name);
  EXPECT_EQ(listed, made);
  if (row.kind == "linked") {
    EXPECT_EQ(card["object"]["link"],
              json({{"file", "C:\\PHOTOS\\HOUSE.BMP"}, {"item", "1 1 32 32"}}));
  } else {
    EXPECT_TRUE(card["object"]["link"].is_null());
  }
  const testing::ParsedPage page = testing::ParsePage(kept.Read("index.html"));
  ASSERT_EQ(page.error, "");
  ASSERT_EQ(page.cards.size(), 1u);
  // The eight characters "001 Card" are replaced by their form in an address, where the space is
  // %20, and the rest of the name is appended. A row without a page picture expects no image at
  // all.
  EXPECT_EQ(page.cards[0].images,
            row.page_picture.empty()
                ? std::vector<std::string>{}
                : std::vector<std::string>{"001%20Card" + row.page_picture.substr(8)});
}

INSTANTIATE_TEST_SUITE_P(Table, ObjectFiles, ::testing::ValuesIn(ObjectRows()), RowName());

// ---------------------------------------------------------------------------------------------
// Names.

struct PackageNameRow {
  std::string name;
  std::string label;
  std::string kept_as;
};

class PackageNames : public ::testing::TestWithParam<PackageNameRow> {};

// The contents are read under the expected name first, then the whole folder is listed, so a
// second copy under another name would be found too.
TEST_P(PackageNames, StayInTheFolderAndSafe) {
  const PackageNameRow& row = GetParam();
  KeptFolder kept;
  ASSERT_NO_THROW(
      testing::Keep(CardfileBuilder()
                        .ObjectFormat(1)
                        .Card(ObjectCard("Card", "text",
                                         Object(ObjectKind::Embedded, "Package",
                                                Package(row.label, "contents"), std::nullopt)))
                        .Build(),
                    kept));
  EXPECT_EQ(kept.Read(row.kept_as), "contents");
  std::vector<std::string> expected = {"001 Card.txt", row.kept_as, "index.html", "index.json"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(kept.Names(), expected);
  // Nothing beside the folder, and nothing under /etc or above it.
  EXPECT_EQ(std::distance(fs::directory_iterator(kept.parent.path()), fs::directory_iterator()), 1);
}

// Only the part after the last slash or backslash counts, leading dots go, and each control
// character becomes one underscore. The label ".." leaves nothing to use, so the name comes from
// the end of the package's temporary path. A label equal to one of the folder's own files gets the
// card number in front.
INSTANTIATE_TEST_SUITE_P(
    Table, PackageNames,
    ::testing::Values(PackageNameRow{"ParentFolder", "../x", "x"},
                      PackageNameRow{"AbsolutePath", "/etc/x", "x"},
                      PackageNameRow{"WindowsPath", "C:\\DOCS\\..\\README.TXT", "README.TXT"},
                      PackageNameRow{"ControlCharacters", "a\x01\x1b[2Jb\x7f.txt", "a__[2Jb_.txt"},
                      PackageNameRow{"LeadingDots", "...hidden", "hidden"},
                      PackageNameRow{"OnlyDotsTakesTheFilesPath", "..", "PACKAGE.TMP"},
                      PackageNameRow{"TheIndexName", "index.html", "001 index.html"}),
    RowName());

// Hundreds of cards packaging one name in every letter case, and a package named as an earlier
// card's text file: every name the folder takes is another without letter case, the first card
// keeps the name itself, and the plan decided card by card is the plan held whole.
TEST(FolderNames, StayUniqueWithoutLetterCaseAcrossHundredsOfCards) {
  constexpr int kCards = 300;
  CardfileBuilder builder;
  // One object for each of the 300 cards of the loop and one for the last card.
  builder.ObjectFormat(kCards + 1);
  for (int number = 1; number <= kCards; ++number) {
    // The low eight bits of the number choose which letters become capitals: 1 gives "Same.txt", 2
    // gives "sAme.txt". 300 is 256 + 32 + 8 + 4, so bits 2, 3 and 5 give "saME.Txt", and bit 8
    // lies beyond the label. Spellings therefore repeat, as with 44 and 300, and exact duplicates
    // are covered along with those that differ in case.
    std::string label = "same.txt";
    for (std::size_t bit = 0; bit < label.size(); ++bit) {
      if ((number >> bit) & 1) label[bit] = static_cast<char>(std::toupper(label[bit]));
    }
    builder.Card(ObjectCard(
        "Card", "text",
        Object(ObjectKind::Embedded, "Package", Package(label, "contents"), std::nullopt)));
  }
  builder.Card(ObjectCard(
      "Last", "text",
      Object(ObjectKind::Embedded, "Package", Package("001 CARD.TXT", "late"), std::nullopt)));
  // Held in a variable so that begin and end come from the same string; two calls of Build would
  // give iterators of two different ones.
  const std::string bytes = builder.Build();
  const Cardfile cardfile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  const CodePage page = *CodePage::Named("1252");
  const KeptCardfile plan = PlanKeptCards(cardfile, page, "cards.crd");
  ASSERT_EQ(plan.cards.size(), static_cast<std::size_t>(kCards + 1));

  // The folder's own two files are taken from the start, so no card may use their names either.
  std::set<std::string> lowered = {"index.html", "index.json"};
  for (const KeptCard& card : plan.cards) {
    // Each card gives its text file first and its package second, which is why files[1] is looked
    // at below.
    ASSERT_EQ(card.files.size(), 2u) << card.number;
    for (const KeptFile& file : card.files) {
      std::string name = file.name;
      // The cast to unsigned char matters, since std::tolower is undefined for negative values.
      std::transform(name.begin(), name.end(), name.begin(),
                     [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
      // insert reports false for a name that is already there, so one set finds a clash between
      // any two cards.
      EXPECT_TRUE(lowered.insert(name).second) << file.name << " taken twice";
    }
  }
  // The first card keeps its label, and later ones get their own number in front. The last label
  // clashes with the first card's "001 Card.txt" only when case is ignored, and so becomes "301
  // 001 CARD.TXT".
  EXPECT_EQ(plan.cards[0].files[1].name, "Same.txt");
  EXPECT_EQ(plan.cards[1].files[1].name, "002 sAme.txt");
  EXPECT_EQ(plan.cards[299].files[1].name, "300 saME.Txt");
  EXPECT_EQ(plan.cards[300].files[1].name, "301 001 CARD.TXT");

  std::vector<std::vector<std::string>> decided;
  // This way of planning hands each card to the callback and keeps none in its result. The names
  // are therefore copied inside the callback, to be compared afterwards with the plan that holds
  // every card.
  const KeptCardfile outline =
      PlanEachKeptCard(cardfile, page, "cards.crd", [&decided](KeptCard& card) {
        std::vector<std::string> names;
        for (const KeptFile& file : card.files) names.push_back(file.name);
        decided.push_back(std::move(names));
      });
  EXPECT_TRUE(outline.cards.empty());
  EXPECT_EQ(outline.unheld.objects, plan.unheld.objects);
  // The sizes must agree before the loop indexes both lists with one counter.
  ASSERT_EQ(decided.size(), plan.cards.size());
  for (std::size_t index = 0; index < decided.size(); ++index) {
    std::vector<std::string> held;
    for (const KeptFile& file : plan.cards[index].files) held.push_back(file.name);
    EXPECT_EQ(decided[index], held) << "card " << index + 1;
  }
}

struct TitleRow {
  std::string name;
  std::string title;  // in 1252
  // The file name without its ending, as expected for the first card, with its number in front.
  std::string stem;
};

class TitleNames : public ::testing::TestWithParam<TitleRow> {};

// Two cards share each title, so the card number alone must keep their files apart, and reading
// both shows that neither was written over the other.
TEST_P(TitleNames, AreMadeSafeAndFitTheNameLimit) {
  const TitleRow& row = GetParam();
  KeptFolder kept;
  ASSERT_NO_THROW(testing::Keep(CardfileBuilder()
                                    .Card(PlainCard(row.title, "first"))
                                    .Card(PlainCard(row.title, "second"))
                                    .Build(),
                                kept));
  // Drops the leading "001" and keeps the rest: "001 a_b" gives "002 a_b", and a title that leaves
  // nothing gives just "002".
  const std::string second = "002" + row.stem.substr(3);
  EXPECT_EQ(kept.Names(), (std::vector<std::string>{row.stem + ".txt", second + ".txt",
                                                    "index.html", "index.json"}));
  EXPECT_EQ(kept.Read(row.stem + ".txt"), "first");
  EXPECT_EQ(kept.Read(second + ".txt"), "second");
  EXPECT_EQ(kept.index["cards"][0]["text_file"], row.stem + ".txt");
}

// A title of nothing or of spaces leaves the bare number, without a space after it. Every
// unsuitable character becomes its own underscore, so CR, LF and tab give three. The accents must
// arrive as UTF-8: the 1252 byte E9 becomes C3 A9.
INSTANTIATE_TEST_SUITE_P(
    Table, TitleNames,
    ::testing::Values(TitleRow{"Slash", "a/b", "001 a_b"}, TitleRow{"Backslash", "a\\b", "001 a_b"},
                      TitleRow{"Empty", "", "001"}, TitleRow{"Spaces", "   ", "001"},
                      TitleRow{"Dots", "..", "001 _"},
                      TitleRow{"LineBreaksAndTab", "a\r\n\tb", "001 a___b"},
                      TitleRow{"Accents", "Caf\xe9 \xab\xbb", "001 Caf\xc3\xa9 \xc2\xab\xc2\xbb"},
                      TitleRow{"C1Control", "a\x81z", "001 a_z"}),
    RowName());

TEST(LongNames, AreKeptWholeOrCutInsideTheNameLimitNeverInsideACharacter) {
  // 40 bytes of 1251 letters, each two bytes of UTF-8: the longest title an index line holds.
  const std::string title(39, '\xc6');
  KeptFolder kept;
  ASSERT_NO_THROW(
      testing::Keep(CardfileBuilder().Card(PlainCard(title, "text")).Build(), kept, 1251));
  std::string stem = "001 ";
  // Each byte C6 of code page 1251 becomes the two bytes D0 96, so the 39 letters take 78 bytes
  // and the whole name 4 + 78 + 4 = 86.
  for (int i = 0; i < 39; ++i) stem += "\xd0\x96";
  EXPECT_EQ(kept.index["cards"][0]["text_file"], stem + ".txt");
  // Without a second argument the limit is 255 bytes.
  EXPECT_EQ(SafeFileName(std::string(300, 'x')), std::string(255, 'x'));
  // Three letters of two bytes do not fit into 5 bytes. Cutting at exactly 5 would leave half a
  // letter, so the result stops at 4.
  EXPECT_EQ(SafeFileName("\xd0\x96\xd0\x96\xd0\x96", 5), "\xd0\x96\xd0\x96");
  EXPECT_EQ(KeptFolderName("/somewhere/RECIPES.CRD"), "RECIPES");
  // A name that is nothing but an ending still gives a folder name, without the dot that would
  // hide it.
  EXPECT_EQ(KeptFolderName(".crd"), "crd");
}

// ---------------------------------------------------------------------------------------------
// Texts.

struct Piece {
  std::string bytes;
  std::string utf8;
};

struct TextRow {
  std::string name;
  int code_page;
  std::size_t length;  // in bytes, as the Cardfile holds it
  Piece letter;        // a character that is not ASCII in the page
};

class WholeTexts : public ::testing::TestWithParam<TextRow> {};

// Builds the text and its expected UTF-8 form side by side, then looks for it in the text file,
// the index and the page. All three must hold it in full, with each CR LF turned into a single
// line feed.
TEST_P(WholeTexts, EqualTheCardsWholeText) {
  const TextRow& row = GetParam();
  // Letters, CR LF line breaks and a few ASCII characters, up to the length.
  std::string bytes;
  std::string expected;
  const std::vector<Piece> pieces = {row.letter, {"a", "a"}, {"\r\n", "\n"}, {"<", "<"}};
  // Counts bytes of the code page, not characters, because the length of a row is meant that way.
  // For length 0 the loop does not run and the text stays empty.
  for (std::size_t i = 0; bytes.size() < row.length; ++i) {
    Piece piece = pieces[i % pieces.size()];
    // A two-byte piece that would overshoot gives way to a single "z", so the text ends exactly at
    // its length and neither a letter nor a line break is split. In page 932 one round takes 6
    // bytes: after 50 rounds a text of 301 has one byte left, and the next letter needs two.
    if (bytes.size() + piece.bytes.size() > row.length) piece = {"z", "z"};
    bytes += piece.bytes;
    expected += piece.utf8;
  }
  KeptFolder kept;
  ASSERT_NO_THROW(testing::Keep(CardfileBuilder()
                                    .Card(PlainCard("T" + row.letter.bytes, bytes))
                                    .Card(PlainCard("Next", "next"))
                                    .Build(),
                                kept, row.code_page));
  const std::string file = "001 T" + row.letter.utf8 + ".txt";
  EXPECT_EQ(kept.Read(file), expected);
  EXPECT_EQ(kept.index["cards"][0]["text"], expected);
  EXPECT_EQ(kept.index["cards"][0]["title"], "T" + row.letter.utf8);
  EXPECT_EQ(kept.index["code_page"], row.code_page);
  EXPECT_EQ(kept.Read("002 Next.txt"), "next");
  // Only texts over 300 bytes are counted: 300 gives 0, while 301 and 440 give 1. The second
  // card's short text adds nothing.
  EXPECT_EQ(kept.plan.unheld.long_texts, row.length > 300 ? 1 : 0);
  const testing::ParsedPage page = testing::ParsePage(kept.Read("index.html"));
  ASSERT_EQ(page.error, "");
  ASSERT_EQ(page.cards.size(), 2u);
  EXPECT_EQ(page.cards[0].text, expected);
}

std::vector<TextRow> TextRows() {
  std::vector<TextRow> rows;
  // Two single-byte pages and one where the letter takes two bytes, each with four lengths, make
  // 12 rows.
  for (const auto& [page, letter] : {std::pair{1252, Piece{"\xe9", "\xc3\xa9"}},
                                     {1251, Piece{"\xc6", "\xd0\x96"}},
                                     {932, Piece{"\x93\xfa", "\xe6\x97\xa5"}}}) {
    // 300 and 301 stand on the two sides of the limit for long texts, and 0 is the card without
    // text.
    for (const std::size_t length : {0u, 300u, 301u, 440u}) {
      rows.push_back(
          {"cp" + std::to_string(page) + "_" + std::to_string(length), page, length, letter});
    }
  }
  return rows;
}

INSTANTIATE_TEST_SUITE_P(Table, WholeTexts, ::testing::ValuesIn(TextRows()), RowName());

// ---------------------------------------------------------------------------------------------
// The page.

TEST(KeptPage, ShowsEveryCardAndNoCardfileTextBecomesMarkup) {
  // The titles and texts try to open elements, to close the surrounding pre element early, and to
  // pass off a ready-made &amp;amp; as an ampersand.
  const std::vector<std::pair<std::string, std::string>> cards = {
      {"<script>", "<script>alert(1)</script> & &amp; \"quoted\" 'single'"},
      {"<img src=x>", "</pre><h1>not a heading</h1>"},
      {"Tab\tand bell\a", "line one\r\nline two"},
  };
  CardfileBuilder builder;
  // The title holds characters that have a meaning in an address. Its bitmap has 8 rows of 2
  // bytes, the 16 bytes given.
  builder.Card(
      WithPicture(PlainCard("Picture \"#1\"?", "with a picture"), std::string(16, '\x0F'), 16, 8));
  for (const auto& [title, text] : cards) builder.Card(PlainCard(title, text));
  KeptFolder kept;
  ASSERT_NO_THROW(testing::Keep(builder.Build(), kept));
  const testing::ParsedPage page = testing::ParsePage(kept.Read("index.html"));
  ASSERT_EQ(page.error, "");
  ASSERT_EQ(page.cards.size(), 4u);
  EXPECT_EQ(page.cards[0].heading, "1. Picture \"#1\"?");
  ASSERT_EQ(page.cards[0].images.size(), 1u);
  // Left as they are, # would begin a fragment and ? a query, and the browser would ask for
  // another file.
  EXPECT_EQ(page.cards[0].images[0], "001%20Picture%20%22%231%22%3F.png");
  EXPECT_EQ(page.cards[1].heading, "2. <script>");
  // Equal after parsing means escaped exactly once: the &amp;amp; in the text comes back as those
  // five characters and not as a bare ampersand.
  EXPECT_EQ(page.cards[1].text, cards[0].second);
  EXPECT_EQ(page.cards[2].heading, "3. <img src=x>");
  EXPECT_EQ(page.cards[2].text, cards[1].second);
  // Control characters, which a page may not hold, show as their pictures.
  EXPECT_EQ(page.cards[3].heading, "4. Tab\tand bell\xe2\x90\x87");
  EXPECT_EQ(page.cards[3].text, "line one\nline two");
  for (std::size_t i = 0; i < page.cards.size(); ++i) {
    EXPECT_EQ(page.cards[i].id, "card-" + std::to_string(i + 1));
  }
  // The list has no script element, so a title or text that became one fails here even if the card
  // texts still compare equal.
  const std::set<std::string> allowed = {"html",    "head", "meta", "title", "style", "body", "h1",
                                         "section", "h2",   "img",  "pre",   "p",     "a"};
  for (const std::string& name : page.element_names) EXPECT_TRUE(allowed.contains(name)) << name;
  // Every address is a file of the folder, named relatively.
  ASSERT_FALSE(page.addresses.empty());
  // Each address is turned back into a file name before it is looked up, since the folder holds
  // "001 Picture" with a space and not with %20. A slash would mean an address that leads out of
  // the folder or into another one.
  for (const std::string& address : page.addresses) {
    const std::string name = testing::FileNameOf(address);
    EXPECT_EQ(name.find('/'), std::string::npos) << address;
    EXPECT_TRUE(fs::is_regular_file(kept.folder / name)) << address;
  }
}

// ---------------------------------------------------------------------------------------------
// Cards that cannot be read, and the folder as a whole.

TEST(UnreadCards, AreListedWithTheirReasonAndTheOthersKept) {
  // Two cards are spoiled in different ways: one has an object with a format number not known
  // here, the other has its data placed at 0xFFFFFF, far beyond this small file.
  ObjectSpec unknown = testing::ObjectOf(ObjectKind::Embedded);
  unknown.format_id = 9;
  testing::CardSpec past_end = PlainCard("Far", "far");
  past_end.data_offset = 0xFFFFFF;
  KeptFolder kept;
  ASSERT_NO_THROW(testing::Keep(CardfileBuilder()
                                    .ObjectFormat(1)
                                    .Card(PlainCard("First", "one"))
                                    .Card(ObjectCard("Odd", "two", unknown))
                                    .Card(past_end)
                                    .Card(PlainCard("Last", "four"))
                                    .Build(),
                                kept));
  // Neither spoiled card leaves a file, yet the last card is still number 004: numbers follow the
  // place in the Cardfile and not the count of cards kept.
  EXPECT_EQ(kept.Names(), (std::vector<std::string>{"001 First.txt", "004 Last.txt", "index.html",
                                                    "index.json"}));
  const json& cards = kept.index["cards"];
  ASSERT_EQ(cards.size(), 4u);
  // The text is null and not empty, which tells an unread card from one without text. The title is
  // still there even though the card itself could not be read.
  EXPECT_TRUE(cards[1]["text"].is_null());
  EXPECT_EQ(cards[1]["title"], "Odd");
  // The reason must name the number found, here 9, so that the user can tell what was met.
  EXPECT_NE(cards[1]["problem"].get<std::string>().find("9"), std::string::npos)
      << cards[1]["problem"];
  EXPECT_NE(cards[2]["problem"].get<std::string>().find("past the end"), std::string::npos)
      << cards[2]["problem"];
  EXPECT_TRUE(cards[3]["problem"].is_null());
  const testing::ParsedPage page = testing::ParsePage(kept.Read("index.html"));
  ASSERT_EQ(page.error, "");
  // The page shows the unread cards too, so its count agrees with the index.
  EXPECT_EQ(page.cards.size(), 4u);
}

// Planning does not throw for such a file but records the problem in the plan; the writing then
// refuses that plan. The parent must stay empty, so not even the target folder may have been made.
TEST(UnreadCards, AFileThatIsNoCardfileWritesNothing) {
  TempFolder parent;
  const Cardfile cardfile(std::vector<std::uint8_t>{'X', 'Y', 'Z'});
  const CodePage page = *CodePage::Named("1252");
  const KeptCardfile plan = PlanKeptCards(cardfile, page, "x.crd");
  EXPECT_FALSE(plan.problem.empty());
  EXPECT_THROW(WriteKeptCards(cardfile, plan, parent.path() / "x", false, page), FileError);
  EXPECT_TRUE(fs::is_empty(parent.path()));
}

// Writes one-card files into a single target folder, so that a test can write twice and see what
// became of the first result.
class KeptFolderWriting : public ::testing::Test {
 protected:
  Cardfile MakeCardfile(const std::string& text) {
    const std::string bytes = CardfileBuilder().Card(PlainCard("Card", text)).Build();
    return Cardfile(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  }
  void Write(const std::string& text, bool replace) {
    const Cardfile cardfile = MakeCardfile(text);
    WriteKeptCards(cardfile, PlanKeptCards(cardfile, page_, "cards.crd"), folder_, replace, page_);
  }
  // Hidden entries are counted as well, so a working folder left beside the target shows up.
  std::size_t EntriesBeside() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(parent_.path()), fs::directory_iterator()));
  }

  // Declared before folder_, which is built from its path; members are initialised in the order of
  // declaration.
  TempFolder parent_;
  fs::path folder_ = parent_.path() / "cards";
  CodePage page_ = *CodePage::Named("1252");
};

TEST_F(KeptFolderWriting, NeverOverAnExistingOneAndWithReplaceOnlyOverItsOwn) {
  ASSERT_NO_THROW(Write("first", false));
  EXPECT_TRUE(IsKeptCardsFolder(folder_));
  // The refusal must come before anything is touched, so the first text is read again afterwards.
  EXPECT_THROW(Write("second", false), FileError);
  EXPECT_EQ(testing::ReadFile(folder_ / "001 Card.txt"), "first");
  ASSERT_NO_THROW(Write("second", true));
  EXPECT_EQ(testing::ReadFile(folder_ / "001 Card.txt"), "second");
  EXPECT_EQ(EntriesBeside(), 1u) << "the old folder is gone, and no hidden one is left";

  // A folder of the user's, or a file, is never replaced.
  const fs::path own = parent_.path() / "mine";
  // This folder has an index.json with a list of cards, and still that is not enough to be taken
  // for a kept one, even with replacing allowed.
  fs::create_directory(own);
  parent_.Write("mine/index.json", "{\"cards\":[]}");
  const Cardfile cardfile = MakeCardfile("third");
  const KeptCardfile plan = PlanKeptCards(cardfile, page_, "cards.crd");
  EXPECT_THROW(WriteKeptCards(cardfile, plan, own, true, page_), FileError);
  EXPECT_EQ(testing::ReadFile(own / "index.json"), "{\"cards\":[]}");
  // Nor one whose index.json is a named pipe, which must not hold the writer up.
  const fs::path piped = parent_.path() / "piped";
  fs::create_directory(piped);
  // Opening a pipe for reading waits until someone opens it for writing, and here nobody does, so
  // a check that simply opened the file would hang the test.
  ASSERT_EQ(::mkfifo((piped / "index.json").c_str(), 0600), 0);
  EXPECT_FALSE(IsKeptCardsFolder(piped));
  EXPECT_THROW(WriteKeptCards(cardfile, plan, piped, true, page_), FileError);
  const fs::path file = parent_.Write("plain", "a file");
  EXPECT_THROW(WriteKeptCards(cardfile, plan, file, true, page_), FileError);
  EXPECT_EQ(testing::ReadFile(file), "a file");
  // The four are cards, mine, piped and plain; the three refused writes added nothing.
  EXPECT_EQ(EntriesBeside(), 4u);
}

TEST_F(KeptFolderWriting, AFailureHalfWayLeavesNothing) {
  // A file size limit makes the long text's file fail after the first ones were written.
  const auto previous = std::signal(SIGXFSZ, SIG_IGN);
  // The old limit is kept to be put back later. Only the soft limit is lowered to 1000 bytes,
  // since an ordinary process that lowers its hard limit cannot raise it again.
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit small{1000, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  try {
    // The text file needs 5000 bytes, five times what is allowed. By default SIGXFSZ would end the
    // whole test program; ignored, it leaves the write to fail with an error that can be reported.
    Write(std::string(5000, 'x'), false);
    ADD_FAILURE() << "a file over the size limit was written";
  } catch (const FileError& error) {
    // The reason has to carry the system's own message for a file over the limit, not just say
    // that writing failed.
    EXPECT_NE(error.reason().find("too large"), std::string::npos) << error.what();
  }
  ::setrlimit(RLIMIT_FSIZE, &limit);
  // Limit and signal handling belong to the whole process, so both are restored before the last
  // check and before any other test writes a file.
  std::signal(SIGXFSZ, previous);
  // Zero means that neither the target nor a half-filled working folder remains.
  EXPECT_EQ(EntriesBeside(), 0u);
}

}  // namespace
}  // namespace pandrel
