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
