/*
 * Tells the Cardfile formats apart by their first bytes and supplies what depends on the format:
 * its name, its layout and the place of its card count. It also reads the length-prefixed strings
 * found inside objects. Formats other than RRG get the MGC layout, unknown ones too, so callers
 * have to check the format themselves.
 */
#include "pandrel/cardfile_layout.h"

#include <algorithm>

namespace pandrel {
namespace {

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && AsText(bytes.first(signature.size())) == signature;
}

}  // namespace

CardfileFormat IdentifyCardfile(std::span<const std::uint8_t> bytes) {
  if (StartsWith(bytes, format::kObjectCardfileSignature)) return CardfileFormat::Rrg;
  if (StartsWith(bytes, format::kUnicodeCardfileSignature)) return CardfileFormat::Dko;
  // Spaces around the first three bytes are ignored and bytes past the end count as 0.
  std::string head(AsText(bytes.first(std::min(bytes.size(), format::kSignatureSize))));
  head.resize(format::kSignatureSize, '\0');
  return TrimSpaces(head) == format::kCardfileSignature ? CardfileFormat::Mgc
                                                        : CardfileFormat::Unknown;
}

CardfileFormat IdentifyCardfile(const std::filesystem::path& path) {
  return IdentifyCardfile(Cardfile::LoadHead(path, format::kSignatureSize).bytes());
}

std::string_view FormatName(CardfileFormat format) {
  switch (format) {
    case CardfileFormat::Mgc:
      return "MGC";
    case CardfileFormat::Rrg:
      return "RRG";
    case CardfileFormat::Dko:
      return "DKO";
    case CardfileFormat::Unknown:
      break;
  }
  return "unknown";
}

CardfileLayout LayoutOf(CardfileFormat format) {
  return format == CardfileFormat::Rrg ? kRrgLayout : kMgcLayout;
}

std::int64_t ReadCardCount(const Cardfile& cardfile) {
  return ReadCardCount(cardfile, format::kCardCountOffset);
}

std::int64_t ReadCardCount(const Cardfile& cardfile, std::size_t count_offset) {
  // Two bytes, low byte first: 05 01 gives 261, and no count exceeds 65535.
  return LittleEndianAt(cardfile.bytes(), static_cast<std::int64_t>(count_offset), 2);
}

std::optional<std::string> FieldReader::AnsiString() {
  constexpr std::size_t kLongestKeptName = 255;
  const auto length = Number(4);
  if (!length || *length > Remaining()) return std::nullopt;
  std::string_view text = AsText(bytes_.subspan(static_cast<std::size_t>(offset_), *length));
  // Moves by the full stored length, however much of the text is kept. A length of 6 with "Paint"
  // and a zero byte yields "Paint" but passes all 6 bytes; otherwise the next field would be read
  // from the wrong place.
  offset_ += *length;
  // Without a zero byte find returns npos, and the 255 limit decides.
  text = text.substr(0, std::min(text.find('\0'), kLongestKeptName));
  return std::string(text);
}

}  // namespace pandrel
