/*
 * Follows each card from its index entry to its data block, which holds an optional picture or OLE
 * object and then the text. One FieldReader moves through the block, so each part must be consumed
 * to its exact length for the next to be found, and a part running past the end stops the card
 * with a fault. The card's number and title are added to the fault afterwards. The reader checks
 * the header and index size once; its callers look at file_problem and MissingEntries before they
 * read cards.
 */
#include "pandrel/cardfile_structure.h"

#include <algorithm>

#include "pandrel/cardfile_format.h"

namespace pandrel {
namespace {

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
    // Stored unsigned but taken as signed: FF FF FF FF becomes -1.
    parts.width = static_cast<std::int32_t>(*width);
    parts.height = static_cast<std::int32_t>(*height);
    // Only the place and size are noted, not the bytes. This happens before Skip has checked them,
    // so after a fault the range may reach past the end of the file.
    parts.data = {reader.offset(), *size};
    // A metafile's size counts its 8 reserved bytes too.
    if (class_name == "METAFILEPICT") {
      // A size of 100 leaves 92 bytes of data, beginning 8 bytes later. Below 8 the subtraction
      // would have no meaningful result.
      if (*size < format::kMetafileReservedSize) {
        return BlockFault{CardProblemReason::MetafileTooSmall, *size};
      }
      parts.data = {reader.offset() + format::kMetafileReservedSize,
                    *size - format::kMetafileReservedSize};
    }
    // The reader still stands before the reserved bytes, so the full size is skipped, not the
    // reduced one in parts.data.
    if (!reader.Skip(*size)) return kObjectRunsPastEnd;
    return std::nullopt;
  }
  const auto clipboard_format = reader.Number(4);
  if (!clipboard_format) return kObjectRunsPastEnd;
  parts.clipboard_format = *clipboard_format;
  if (*clipboard_format == 0) {
    const auto name_size = reader.Number(4);
    if (!name_size) return kObjectRunsPastEnd;
    // The name has a length of its own inside the announced size, so a copy reads it while the
    // reader itself moves by the announced size. With 10 announced, a name of 6 ends at 4 + 6 = 10
    // and is kept; one of 7 would end at 11 and is dropped, but reading goes on from the right
    // place.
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
  // The header ends here in this case: no class name follows, and the presentation stays empty.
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
  // Set before the format is examined, so a card with an unknown OLE format still names its
  // object's class.
  card.object_class = *class_name;
  ObjectParts& parts = card.object;
  const auto topic_and_item = [&reader, &parts] {
    auto topic = reader.AnsiString();
    // The item is read only after a topic was found, and the two are stored together or not at
    // all.
    auto item = topic ? reader.AnsiString() : std::nullopt;
    if (!item) return false;
    parts.topic = std::move(*topic);
    parts.item = std::move(*item);
    return true;
  };
  switch (*format_id) {
    case format::kOleEmbedded: {
      // Set before the rest is read, as in the other cases, so that a fault further on is still
      // reported with the kind of attachment.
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
    // The header and class name read above are already those of the presentation, so only its body
    // is left. ReadPresentation would look for a second header.
    case format::kOleStatic:
    case format::kOlePresentation:
      card.attachment = CardAttachment::StaticObject;
      parts.presentation.emplace().class_name = *class_name;
      return ReadPresentationBody(reader, *parts.presentation);
    default:
      return BlockFault{CardProblemReason::UnknownOleFormat, *format_id};
  }
}

// The default covers embedded objects. None and Picture would land there too, but the caller asks
// only after ReadOleObject has succeeded and set one of the three object kinds.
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
  // An RRG block opens with a 2-byte object flag, an MGC block with a 2-byte bitmap size; both end
  // with a 2-byte text length and the text. A card without attachment holding "abc" takes 2 + 2 +
  // 3 = 7 bytes, and its text begins at data_offset + 4.
  FieldReader reader(bytes, card.data_offset);
  if (kind == CardfileFormat::Rrg) {
    const auto object_flag = reader.Number(2);
    if (!object_flag) return BlockFault{CardProblemReason::DataPastEnd};
    if (*object_flag != 0) {
      // Taken after the flag, so attachment_size covers the id, the object and its placement but
      // not the flag.
      const std::int64_t start = reader.offset();
      if (!reader.Skip(4)) return kObjectRunsPastEnd;  // the object's id
      if (auto problem = ReadOleObject(reader, card)) return problem;
      // The last 2 bytes of the placement are the object type, read next.
      if (!reader.Skip(format::kObjectPlacementSize - 2)) return kObjectRunsPastEnd;
      const auto object_type = reader.Number(2);
      if (!object_type) return kObjectRunsPastEnd;
      if (*object_type > 2) {
        return BlockFault{CardProblemReason::UnknownObjectType, *object_type};
      }
      // The type must match the kind found in the OLE header: an embedded object followed by type
      // 1 is a fault, although 1 is a known type.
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
      // A copy stays at the geometry while the reader skips the whole picture. Once that Skip has
      // succeeded the four numbers lie inside the file, so they are dereferenced without a test;
      // this needs kPictureGeometrySize to cover their 8 bytes.
      FieldReader geometry = reader;
      if (!reader.Skip(card.attachment_size)) return BlockFault{CardProblemReason::PicturePastEnd};
      picture.width = *geometry.Number(2);
      picture.height = *geometry.Number(2);
      // The position is signed, unlike width and height: FF FF means -1 here.
      picture.x = static_cast<std::int16_t>(*geometry.Number(2));
      picture.y = static_cast<std::int16_t>(*geometry.Number(2));
      picture.bitmap = {geometry.offset(), *bitmap_size};
    }
  }
  const auto text_length = reader.Number(2);
  if (!text_length) return BlockFault{CardProblemReason::TextPastEnd};
  card.text_offset = reader.offset();
  card.text_length = *text_length;
  // Nothing is read after the text; this Skip only proves that the text lies whole in the file.
  if (!reader.Skip(card.text_length)) return BlockFault{CardProblemReason::TextPastEnd};
  return std::nullopt;
}

}  // namespace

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
                                    const CardIndex& index, std::int64_t data_area,
                                    CardStructure& card) {
  const auto bytes = cardfile.bytes();
  const std::int64_t size = cardfile.size();
  const std::int64_t entry = index.EntryOffset(card.number);
  const auto title_field = AsText(bytes.subspan(
      static_cast<std::size_t>(entry) + format::kEntryTitleOffset, format::kTitleFieldSize));
  // A title that fills its field has no zero byte; find then returns npos and the whole field is
  // kept.
  card.title = std::string(title_field.substr(0, title_field.find('\0')));
  card.data_offset = index.DataOffset(card.number);
  // Captures the card by reference, so the problem carries whatever attachment had been recognised
  // by the time of the failure.
  const auto fail = [&](CardProblemReason reason, std::int64_t value, std::int64_t limit = 0) {
    return CardProblem{card.number, card.title, reason, value, limit, card.attachment};
  };
  // Both bounds are tested before the block is read: an offset equal to the file size is already
  // past the end, and one below the data area points into the header or the index.
  if (card.data_offset >= size)
    return fail(CardProblemReason::DataOffsetPastEnd, card.data_offset, size);
  if (card.data_offset < data_area)
    return fail(CardProblemReason::DataOffsetInIndex, card.data_offset);
  if (const Fault fault = ReadCardBlock(bytes, kind, card))
    return fail(fault->reason, fault->value);
  return std::nullopt;
}

}  // namespace

CardStructureReader::CardStructureReader(const Cardfile& cardfile, CardfileFormat format)
    : cardfile_(cardfile),
      format_(format),
      index_(cardfile.bytes(), static_cast<std::int64_t>(LayoutOf(format).index_offset)) {
  // The members set further down keep their initial values after either early return, so
  // file_problem has to be looked at first.
  if (!IsReadableFormat(format_)) {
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
  // The division drops a partly present entry. If 10 cards are announced and the file has room for
  // 7 entries and a half, 7 are readable, and MissingEntries names card 8 with 10 as the announced
  // count.
  readable_cards_ =
      std::min(card_count_, (size - static_cast<std::int64_t>(layout.index_offset)) / entry_size);
  // With a count past the file's end the entries there are still read, and the data may begin
  // right after them.
  data_area_ = index_.End(readable_cards_);
}

std::optional<CardProblem> CardStructureReader::MissingEntries() const {
  if (file_problem_ || readable_cards_ == card_count_) return std::nullopt;
  return CardProblem{readable_cards_ + 1, {}, CardProblemReason::IndexPastEnd, card_count_};
}

// The number is not checked here. Callers keep it between 1 and card_count, and go that far only
// when MissingEntries has found nothing.
std::optional<CardProblem> CardStructureReader::Read(std::int64_t number,
                                                     CardStructure& card) const {
  // Callers reuse one object for many cards; without the reset a plain card would keep the
  // attachment of the card before it.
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
      // The card was filled in place, so the unfinished entry is removed and the list holds just
      // the cards before the failing one. The problem has its own copy of the title.
      structure.cards.pop_back();
      structure.problem = std::move(problem);
      return structure;
    }
    claimed_end = std::max(claimed_end, card.text_offset + card.text_length);
  }
  // In a file of 500 bytes whose furthest text ends at 480, 20 bytes are unclaimed.
  structure.unclaimed_tail = cardfile.size() - claimed_end;
  return structure;
}

// Looks for blocks that a scan going by a single length byte cannot follow: those with a picture,
// or with a text of 256 bytes or more. It uses the MGC offsets whatever the file's format is.
bool HasUnreadableCardBlock(const Cardfile& cardfile, std::int64_t card_count) {
  const auto bytes = cardfile.bytes();
  const CardIndex index(bytes, static_cast<std::int64_t>(format::kIndexOffset));
  const std::int64_t data_area = index.End(card_count);
  for (std::int64_t card = 1; card <= card_count; ++card) {
    const std::int64_t block = index.DataOffset(card);
    // Such a card is passed over and does not make the result true, so false does not mean that
    // every card can be read.
    if (block < data_area || block >= cardfile.size()) continue;  // no block to judge by
    const std::int64_t picture_length = LittleEndianAt(bytes, block, 2);
    const std::int64_t text_length =
        LittleEndianAt(bytes, block + static_cast<std::int64_t>(format::kBlockTextLengthOffset), 2);
    if (picture_length != 0 || text_length >= 256) return true;
  }
  return false;
}

}  // namespace pandrel
