#pragma once

// Everything a Cardfile holds, kept in a folder of its own beside the card record file, which
// holds only a 32-byte title and 300 bytes of text per card: each card's whole text, its
// picture, its object's presentation and contents, an index.json for programs and an
// index.html to look at. No Qt: the command and the windows both call it.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/cardfile.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/code_page.h"

namespace pandrel {

// A bitmap as a PNG writer reads it, row by row, straight out of the Cardfile's bytes.
struct Raster {
  enum class Pixels {
    Gray1,    // 1 bit a pixel, a 1 white and a 0 black, the most significant bit leftmost
    Indexed,  // 1, 4 or 8 bits a pixel into `palette`
    Bgr24,    // blue, green, red
    Bgrx32,   // blue, green, red and a byte unused
    Rgb555,   // 16 bits, little-endian, 5 each of red, green and blue
  };
  Pixels pixels = Pixels::Gray1;
  int bits_per_pixel = 1;
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t first_row = 0;         // the offset of the top row in the Cardfile
  std::int64_t row_step = 0;          // from one row to the next one down: negative for bottom-up
  std::vector<std::uint8_t> palette;  // red, green, blue for each entry; Indexed only
};

// What one file of the folder is made of.
enum class KeptFileKind {
  Text,      // the card's whole text, decoded in the code page, UTF-8 with LF line breaks
  Png,       // `raster` as PNG
  Metafile,  // the Windows metafile at `source` behind a placeable header
  Copy,      // the bytes at `source` as they stand
  Bmp,       // the bitmap at `source`, which lacks a BMP file's header, behind one
};

struct KeptFile {
  std::string name;  // UTF-8, safe as a file name, unique in the folder
  KeptFileKind kind = KeptFileKind::Copy;
  ByteRange source;
  Raster raster;                    // Png only
  std::int64_t metafile_width = 0;  // Metafile only: the picture's size in 0.01 mm
  std::int64_t metafile_height = 0;
  std::int64_t bmp_pixels = 0;  // Bmp only: where the rows begin, from the start of `source`
};

struct KeptCard {
  std::int64_t number = 0;
  std::string title;                       // as the Cardfile holds it
  std::optional<CardStructure> structure;  // none when the card cannot be read
  std::string problem;                     // why the card cannot be read, when it cannot
  std::vector<KeptFile> files;  // the text file first, then the picture's or the object's
  std::string text_file;
  std::string picture_file;  // the PNG a page shows for the card, if any
  // What of the card could not be made into a file, each a sentence, e.g. a picture whose
  // declared size needs more bytes than its block holds.
  std::vector<std::string> notes;
};

// What the card record file cannot hold, counted.
struct UnheldCounts {
  std::int64_t long_texts = 0;  // texts longer than the record's 300 bytes
  std::int64_t pictures = 0;
  std::int64_t objects = 0;

  bool Any() const { return long_texts + pictures + objects > 0; }
};

// "2 texts longer than 300 characters, 1 picture and 3 objects".
std::string DescribeUnheld(const UnheldCounts& counts);

struct KeptCardfile {
  std::string cardfile;  // the Cardfile's file name, as index.json and the page name it
  CardfileFormat format = CardfileFormat::Unknown;
  int code_page = 0;
  std::vector<KeptCard> cards;  // in number order, those that cannot be read among them
  std::string problem;          // why the file itself cannot be read, when it cannot
  UnheldCounts unheld;
};

// Every file the folder would hold for the Cardfile, decided without writing anything. Never
// throws for anything the bytes hold.
KeptCardfile PlanKeptCards(const Cardfile& cardfile, const CodePage& code_page,
                           std::string cardfile_name);
// The same plan decided card by card, for a caller that need not hold every card: `decided`
// gets each card in number order, to keep or let go; the plan returned holds no cards.
KeptCardfile PlanEachKeptCard(const Cardfile& cardfile, const CodePage& code_page,
                              std::string cardfile_name,
                              const std::function<void(KeptCard&)>& decided);

// The folder's name for a Cardfile: its file name without ".crd", made safe as a file name.
std::string KeptFolderName(const std::filesystem::path& cardfile);

// `name` made safe as one file name: no '/' or '\', no control character, no leading dot, at
// most `limit` bytes and never cut inside a character; "_" for a name left empty.
std::string SafeFileName(std::string_view name, std::size_t limit = 255);

// Writes the folder whole or not at all: built under a hidden name beside `folder` (whose parent
// is made where it is missing) and renamed to it at the end. An existing `folder` is kept unless
// `replace` is set and it is a folder this program wrote (its index.json says so), which is then
// replaced in one step. Throws FileError naming the folder or the file that failed.
void WriteKeptCards(const Cardfile& cardfile, const KeptCardfile& plan,
                    const std::filesystem::path& folder, bool replace, const CodePage& code_page);

// True when `folder` holds an index.json that this program wrote.
bool IsKeptCardsFolder(const std::filesystem::path& folder);

}  // namespace pandrel
