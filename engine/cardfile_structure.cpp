#include "pandrel/cardfile_structure.h"

#include <algorithm>
#include <cstring>

#include "pandrel/cardfile_format.h"

namespace pandrel {
namespace {

std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool StartsWith(std::span<const std::uint8_t> bytes, std::string_view signature) {
  return bytes.size() >= signature.size() && AsText(bytes.first(signature.size())) == signature;
}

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
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i) {
      value = (value << 8) | bytes_[static_cast<std::size_t>(offset_ + i)];
    }
    offset_ += size;
    return value;
  }
  // [MS-OLEDS] LengthPrefixedAnsiString: a 4-byte length, then that many bytes, the last a 0.
  std::optional<std::string> AnsiString() {
    const auto length = Number(4);
    if (!length || *length > Remaining()) return std::nullopt;
    std::string_view text = AsText(bytes_.subspan(static_cast<std::size_t>(offset_), *length));
    offset_ += *length;
    text = text.substr(0, std::min(text.find('\0'), kLongestKeptName));
    return std::string(text);
  }

 private:
  static constexpr std::size_t kLongestKeptName = 255;
  std::span<const std::uint8_t> bytes_;
  std::int64_t offset_;
};

// What stops the reading of a card's block, with the number it names.
struct BlockFault {
  CardProblemReason reason;
  std::int64_t value = 0;
};
using Fault = std::optional<BlockFault>;
constexpr BlockFault kObjectRunsPastEnd{CardProblemReason::ObjectPastEnd};

// A presentation's data after its class name ([MS-OLEDS] 2.2.2 and 2.2.3): a standard picture
// gives width, height and size; any other class a clipboard format, and for a registered one its
// name, before the size.
Fault ReadPresentationBody(FieldReader& reader, PresentationParts& parts) {
  const std::string_view class_name = parts.class_name;
  if (class_name == "METAFILEPICT" || class_name == "BITMAP" || class_name == "DIB") {
    const auto width = reader.Number(4);
    const auto height = reader.Number(4);
    const auto size = reader.Number(4);
    if (!width || !height || !size) return kObjectRunsPastEnd;
    parts.width = static_cast<std::int32_t>(*width);
    parts.height = static_cast<std::int32_t>(*height);
    parts.data = {reader.offset(), *size};
    // A metafile's size counts its 8 reserved bytes too.
    if (class_name == "METAFILEPICT") {
      if (*size < format::kMetafileReservedSize) {
        return BlockFault{CardProblemReason::MetafileTooSmall, *size};
      }
      parts.data = {reader.offset() + format::kMetafileReservedSize,
                    *size - format::kMetafileReservedSize};
    }
    if (!reader.Skip(*size)) return kObjectRunsPastEnd;
    return std::nullopt;
  }
  const auto clipboard_format = reader.Number(4);
  if (!clipboard_format) return kObjectRunsPastEnd;
  parts.clipboard_format = *clipboard_format;
  if (*clipboard_format == 0) {
    const auto name_size = reader.Number(4);
    if (!name_size) return kObjectRunsPastEnd;
    FieldReader name_reader = reader;
    if (!reader.Skip(*name_size)) return kObjectRunsPastEnd;
    if (auto name = name_reader.AnsiString(); name && name_reader.offset() <= reader.offset()) {
      parts.registered_name = std::move(*name);
    }
  }
  const auto size = reader.Number(4);
  if (!size) return kObjectRunsPastEnd;
  parts.data = {reader.offset(), *size};
  if (!reader.Skip(*size)) return kObjectRunsPastEnd;
  return std::nullopt;
}

// The presentation that ends an embedded or a linked object; format 0 means there is none.
Fault ReadPresentation(FieldReader& reader, std::optional<PresentationParts>& presentation) {
  const auto version = reader.Number(4);
  const auto format_id = reader.Number(4);
  if (!version || !format_id) return kObjectRunsPastEnd;
  if (*format_id == format::kOleNoPresentation) return std::nullopt;
  if (*format_id != format::kOlePresentation) {
    return BlockFault{CardProblemReason::UnknownPresentationFormat, *format_id};
  }
  auto class_name = reader.AnsiString();
  if (!class_name) return kObjectRunsPastEnd;
  presentation.emplace().class_name = std::move(*class_name);
  return ReadPresentationBody(reader, *presentation);
}

// One OLE 1.0 object ([MS-OLEDS] 2.2.4 to 2.2.6; a static object is a presentation alone).
Fault ReadOleObject(FieldReader& reader, CardStructure& card) {
  const auto version = reader.Number(4);
  const auto format_id = reader.Number(4);
  if (!version || !format_id) return kObjectRunsPastEnd;
  const auto class_name = reader.AnsiString();
  if (!class_name) return kObjectRunsPastEnd;
  card.object_class = *class_name;
  ObjectParts& parts = card.object;
  const auto topic_and_item = [&reader, &parts] {
    auto topic = reader.AnsiString();
    auto item = topic ? reader.AnsiString() : std::nullopt;
    if (!item) return false;
    parts.topic = std::move(*topic);
    parts.item = std::move(*item);
    return true;
  };
  switch (*format_id) {
    case format::kOleEmbedded: {
      card.attachment = CardAttachment::EmbeddedObject;
      if (!topic_and_item()) return kObjectRunsPastEnd;
      const auto native_size = reader.Number(4);
      if (!native_size) return kObjectRunsPastEnd;
      parts.native = {reader.offset(), *native_size};
      if (!reader.Skip(*native_size)) return kObjectRunsPastEnd;
      return ReadPresentation(reader, parts.presentation);
    }
    case format::kOleLinked:
      card.attachment = CardAttachment::LinkedObject;
      // Topic, item and network name, then 4 reserved bytes and the update option.
      if (!topic_and_item() || !reader.AnsiString() || !reader.Skip(8)) {
        return kObjectRunsPastEnd;
      }
      return ReadPresentation(reader, parts.presentation);
    case format::kOleStatic:
    case format::kOlePresentation:
      card.attachment = CardAttachment::StaticObject;
      parts.presentation.emplace().class_name = *class_name;
      return ReadPresentationBody(reader, *parts.presentation);
    default:
      return BlockFault{CardProblemReason::UnknownOleFormat, *format_id};
  }
}

std::uint16_t ExpectedObjectType(CardAttachment attachment) {
  switch (attachment) {
    case CardAttachment::LinkedObject:
      return 1;
    case CardAttachment::StaticObject:
      return 2;
    default:
      return 0;
  }
}

// The card's data block at card.data_offset; a fault when it cannot be followed.
Fault ReadCardBlock(std::span<const std::uint8_t> bytes, CardfileFormat kind, CardStructure& card) {
  FieldReader reader(bytes, card.data_offset);
  if (kind == CardfileFormat::Rrg) {
    const auto object_flag = reader.Number(2);
    if (!object_flag) return BlockFault{CardProblemReason::DataPastEnd};
    if (*object_flag != 0) {
      const std::int64_t start = reader.offset();
      if (!reader.Skip(4)) return kObjectRunsPastEnd;  // the object's id
      if (auto problem = ReadOleObject(reader, card)) return problem;
      if (!reader.Skip(format::kObjectPlacementSize - 2)) return kObjectRunsPastEnd;
      const auto object_type = reader.Number(2);
      if (!object_type) return kObjectRunsPastEnd;
      if (*object_type > 2) {
        return BlockFault{CardProblemReason::UnknownObjectType, *object_type};
      }
      if (*object_type != ExpectedObjectType(card.attachment)) {
        return BlockFault{CardProblemReason::ObjectTypeDisagrees, *object_type};
      }
      card.attachment_size = reader.offset() - start;
    }
  } else {
    const auto bitmap_size = reader.Number(2);
    if (!bitmap_size) return BlockFault{CardProblemReason::DataPastEnd};
    if (*bitmap_size != 0) {
      card.attachment = CardAttachment::Picture;
      card.attachment_size = static_cast<std::int64_t>(format::kPictureGeometrySize) + *bitmap_size;
      PictureParts& picture = card.picture.emplace();
      FieldReader geometry = reader;
      if (!reader.Skip(card.attachment_size)) return BlockFault{CardProblemReason::PicturePastEnd};
      picture.width = *geometry.Number(2);
      picture.height = *geometry.Number(2);
      picture.x = static_cast<std::int16_t>(*geometry.Number(2));
      picture.y = static_cast<std::int16_t>(*geometry.Number(2));
      picture.bitmap = {geometry.offset(), *bitmap_size};
    }
  }
  const auto text_length = reader.Number(2);
  if (!text_length) return BlockFault{CardProblemReason::TextPastEnd};
  card.text_offset = reader.offset();
  card.text_length = *text_length;
  if (!reader.Skip(card.text_length)) return BlockFault{CardProblemReason::TextPastEnd};
  return std::nullopt;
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

std::string_view AttachmentName(CardAttachment attachment) {
  switch (attachment) {
    case CardAttachment::Picture:
      return "picture";
    case CardAttachment::EmbeddedObject:
      return "embedded object";
    case CardAttachment::LinkedObject:
      return "linked object";
    case CardAttachment::StaticObject:
      return "static object";
    case CardAttachment::None:
      break;
  }
  return "nothing";
}

namespace {

// One card through its index entry, which must lie whole in the file.
std::optional<CardProblem> ReadCard(const Cardfile& cardfile, CardfileFormat kind,
                                    std::int64_t index, std::int64_t data_area,
                                    CardStructure& card) {
  const auto bytes = cardfile.bytes();
  const std::int64_t size = cardfile.size();
  const std::int64_t entry =
      index + static_cast<std::int64_t>(format::kIndexEntrySize) * (card.number - 1);
  const auto title_field = AsText(bytes.subspan(
      static_cast<std::size_t>(entry) + format::kEntryTitleOffset, format::kTitleFieldSize));
  card.title = std::string(title_field.substr(0, title_field.find('\0')));
  FieldReader offset_reader(bytes, entry + static_cast<std::int64_t>(format::kEntryDataOffset));
  card.data_offset = *offset_reader.Number(4);
  const auto fail = [&](CardProblemReason reason, std::int64_t value, std::int64_t limit = 0) {
    return CardProblem{card.number, card.title, reason, value, limit, card.attachment};
  };
  if (card.data_offset >= size)
    return fail(CardProblemReason::DataOffsetPastEnd, card.data_offset, size);
  if (card.data_offset < data_area)
    return fail(CardProblemReason::DataOffsetInIndex, card.data_offset);
  if (const Fault fault = ReadCardBlock(bytes, kind, card))
    return fail(fault->reason, fault->value);
  return std::nullopt;
}

}  // namespace

CardStructureReader::CardStructureReader(const Cardfile& cardfile) : cardfile_(cardfile) {
  format_ = IdentifyCardfile(cardfile.bytes());
  if (format_ != CardfileFormat::Mgc && format_ != CardfileFormat::Rrg) {
    file_problem_ = CardProblem{0, {}, CardProblemReason::UnreadFormat};
    return;
  }
  const CardfileLayout layout = LayoutOf(format_);
  card_count_ = ReadCardCount(cardfile, layout.count_offset);  // as the title pass reads it
  const std::int64_t size = cardfile.size();
  if (size < static_cast<std::int64_t>(layout.index_offset)) {
    file_problem_ = CardProblem{0, {}, CardProblemReason::HeaderPastEnd};
    return;
  }
  const auto entry_size = static_cast<std::int64_t>(format::kIndexEntrySize);
  index_ = static_cast<std::int64_t>(layout.index_offset);
  readable_cards_ = std::min(card_count_, (size - index_) / entry_size);
  // With a count past the file's end the entries there are still read, and the data may begin
  // right after them.
  data_area_ = index_ + entry_size * readable_cards_;
}

std::optional<CardProblem> CardStructureReader::MissingEntries() const {
  if (file_problem_ || readable_cards_ == card_count_) return std::nullopt;
  return CardProblem{readable_cards_ + 1, {}, CardProblemReason::IndexPastEnd, card_count_};
}

std::optional<CardProblem> CardStructureReader::Read(std::int64_t number,
                                                     CardStructure& card) const {
  card = CardStructure{};
  card.number = number;
  return ReadCard(cardfile_, format_, index_, data_area_, card);
}

CardfileStructure ReadCardfileStructure(const Cardfile& cardfile) {
  CardfileStructure structure;
  const CardStructureReader reader(cardfile);
  structure.format = reader.format();
  structure.card_count = reader.card_count();
  // An index longer than the file is a count that is wrong, whatever the entries say.
  structure.problem = reader.file_problem() ? reader.file_problem() : reader.MissingEntries();
  if (structure.problem) return structure;
  std::int64_t claimed_end = reader.data_area();
  structure.cards.reserve(static_cast<std::size_t>(structure.card_count));
  for (std::int64_t number = 1; number <= structure.card_count; ++number) {
    CardStructure& card = structure.cards.emplace_back();
    if (auto problem = reader.Read(number, card)) {
      structure.cards.pop_back();
      structure.problem = std::move(problem);
      return structure;
    }
    claimed_end = std::max(claimed_end, card.text_offset + card.text_length);
  }
  structure.unclaimed_tail = cardfile.size() - claimed_end;
  return structure;
}

StructureImportOutcome RunStructureImport(const Cardfile& cardfile, ImportContext& context) {
  StartImport(cardfile, context);
  StructureImportOutcome outcome;
  CardfileOutline& structure = outcome.structure;
  const CardStructureReader reader(cardfile);
  structure.format = reader.format();
  structure.card_count = reader.card_count();
  structure.problem = reader.file_problem() ? reader.file_problem() : reader.MissingEntries();
  // Of each card only where its text lies is kept for the text pass.
  std::vector<ByteRange> texts;
  if (!structure.problem) {
    texts.reserve(static_cast<std::size_t>(structure.card_count));
    std::int64_t claimed_end = reader.data_area();
    CardStructure card;
    for (std::int64_t number = 1; number <= structure.card_count; ++number) {
      if (auto problem = reader.Read(number, card)) {
        structure.problem = std::move(problem);
        break;
      }
      texts.push_back({card.text_offset, card.text_length});
      claimed_end = std::max(claimed_end, card.text_offset + card.text_length);
      if (card.attachment != CardAttachment::None) outcome.attachments.push_back(std::move(card));
    }
    if (!structure.problem) structure.unclaimed_tail = cardfile.size() - claimed_end;
  }
  outcome.titles = ImportTitles(cardfile, context, LayoutOf(structure.format));
  if (structure.problem) return outcome;
  // Stores every card's text in index order, a blank card's empty text too, with the automatic
  // import's events.
  const auto bytes = cardfile.bytes();
  for (const ByteRange& range : texts) {
    const std::string_view text = AsText(bytes.subspan(static_cast<std::size_t>(range.offset),
                                                       static_cast<std::size_t>(range.size)));
    SaveCardText(context, text, static_cast<std::int64_t>(text.size()));
    context.events.ProgressMoved(outcome.titles.CardCount, outcome.texts.TextsFound);
    context.pulse.Pulse();
    ++outcome.texts.TextsFound;
    context.events.TextTaken(outcome.texts.TextsFound, text);
  }
  outcome.succeeded = true;
  outcome.cards_saved = context.cards_saved;
  return outcome;
}

}  // namespace pandrel
