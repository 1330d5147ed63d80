#pragma once

// The byte layouts this program reads and writes, named once. Offsets are 0-based unless a
// name says "Position", which counts from 1 as the import passes do.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pandrel::format {

// Windows 3.x Cardfile.
inline constexpr std::string_view kCardfileSignature = "MGC";
inline constexpr std::size_t kSignatureSize = 3;
inline constexpr std::size_t kCardCountOffset = 3;  // 16-bit little-endian
inline constexpr std::size_t kIndexOffset = 5;      // first index entry
inline constexpr std::size_t kIndexEntrySize = 52;
inline constexpr std::size_t kEntryDataOffset = 6;        // 32-bit little-endian, within an entry
inline constexpr std::size_t kEntryTitleOffset = 11;      // zero-terminated, within an entry
inline constexpr std::int64_t kFirstTitlePosition = 17;   // kIndexOffset + kEntryTitleOffset + 1
inline constexpr std::int64_t kFirstBytePastHeader = 6;   // position after signature and count
inline constexpr std::size_t kBlockTextLengthOffset = 2;  // within a card data block
inline constexpr std::size_t kTitleFieldSize = 40;        // the index line, within an entry
// A picture's block: its bitmap size (2 bytes), then width, height and position, 2 bytes each,
// then the bitmap's bytes.
inline constexpr std::size_t kPictureGeometrySize = 8;

// The object format, which Windows 3.1 writes: "RRG", the last object's id (4 bytes), the card
// count, and the same index entries from byte 9. Each card's data starts with a 2-byte object
// flag, then (with an object) its 4-byte id and an OLE 1.0 object, the character width and
// height, the object's rectangle and its type, each field 2 bytes, then text length and text.
inline constexpr std::string_view kObjectCardfileSignature = "RRG";
inline constexpr std::size_t kObjectCardCountOffset = 7;
inline constexpr std::size_t kObjectIndexOffset = 9;
inline constexpr std::size_t kObjectPlacementSize = 14;  // character size, rectangle, type
// The later Unicode Cardfile, which this program does not read.
inline constexpr std::string_view kUnicodeCardfileSignature = "DKO";

// OLE 1.0 objects and their presentations ([MS-OLEDS] 2.2).
inline constexpr std::uint32_t kOleLinked = 1;
inline constexpr std::uint32_t kOleEmbedded = 2;
inline constexpr std::uint32_t kOleStatic = 3;
inline constexpr std::uint32_t kOleNoPresentation = 0;
inline constexpr std::uint32_t kOlePresentation = 5;
inline constexpr std::uint32_t kMetafileReservedSize = 8;

// Pandrel card record file.
inline constexpr std::size_t kRecordSize = 332;
inline constexpr std::size_t kTitleSize = 32;
inline constexpr std::size_t kContentsSize = 300;
inline constexpr char kFieldPadding = ' ';

// EncodeText: a character strictly between the bounds moves up by the shift.
inline constexpr unsigned char kEncodeLowerBound = '/';
inline constexpr unsigned char kEncodeUpperBound = '{';
inline constexpr unsigned char kEncodeShift = 4;

static_assert(kTitleSize + kContentsSize == kRecordSize);
static_assert(kFirstTitlePosition == kIndexOffset + kEntryTitleOffset + 1);

}  // namespace pandrel::format
