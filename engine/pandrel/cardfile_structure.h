#pragma once

// The Cardfile read by its structure: each card's data found through its index entry, a
// picture or an object passed over by its own recorded sizes, the text by its full length.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/cardfile.h"
#include "pandrel/cardfile_layout.h"

namespace pandrel {

// What lies on a card beside its text.
enum class CardAttachment { None, Picture, EmbeddedObject, LinkedObject, StaticObject };
std::string_view AttachmentName(CardAttachment attachment);  // "picture", "embedded object", ...

// A stretch of the Cardfile: 0-based offset and size.
struct ByteRange {
  std::int64_t offset = 0;
  std::int64_t size = 0;
};

// An MGC picture: its geometry and its bitmap's bytes as the block holds them.
struct PictureParts {
  std::int64_t width = 0;
  std::int64_t height = 0;
  std::int64_t x = 0;
  std::int64_t y = 0;
  ByteRange bitmap;
};

// An OLE 1.0 presentation: a standard picture ("METAFILEPICT", "BITMAP", "DIB") with its size,
// or another class with its clipboard format (0: a registered one, which `registered_name` names).
struct PresentationParts {
  std::string class_name;
  std::int64_t width = 0;  // signed, as recorded; standard pictures only
  std::int64_t height = 0;
  std::uint32_t clipboard_format = 0;
  std::string registered_name;
  ByteRange data;  // a metafile's without its 8 reserved bytes
};

// The parts of an object that a reader of its contents needs.
struct ObjectParts {
  std::string topic;  // an embedded object's document name, a linked object's file
  std::string item;
  ByteRange native;  // embedded objects only
  std::optional<PresentationParts> presentation;
};

struct CardStructure {
  std::int64_t number = 0;  // 1-based, in index order
  std::string title;        // the index line up to its zero byte, as the Cardfile holds it
  std::int64_t data_offset = 0;
  CardAttachment attachment = CardAttachment::None;
  std::string object_class;          // an object's OLE class name, e.g. "PBrush"
  std::int64_t attachment_size = 0;  // the bytes passed over for it
  std::int64_t text_offset = 0;      // 0-based, in the Cardfile
  std::int64_t text_length = 0;
  std::optional<PictureParts> picture;
  ObjectParts object;
};

// Why a card cannot be read by its structure, or why the length scan gives it another text
// than its own. `value` and `limit` are the numbers a reason names, as noted.
enum class CardProblemReason {
  UnreadFormat,  // not MGC nor RRG
  HeaderPastEnd,
  IndexPastEnd,       // value: the card count
  DataOffsetPastEnd,  // value: the offset; limit: the file's size
  DataOffsetInIndex,  // value: the offset
  DataPastEnd,
  PicturePastEnd,
  TextPastEnd,
  ObjectPastEnd,
  MetafileTooSmall,           // value: the metafile's size
  UnknownPresentationFormat,  // value: the format's id
  UnknownOleFormat,           // value: the format's id
  UnknownObjectType,          // value: the type
  ObjectTypeDisagrees,        // value: the type; the attachment it disagrees with
  // Where the length scan loses its way.
  PictureReadAsTexts,
  TextTooLongForLengthByte,  // value: the text's length
  BlankText,
  ZeroByteInText,
  DataNotFollowing,
  BytesBeforeData,
  MoreTextsThanCards,  // value: the card count
};

// The first card the structure cannot be followed through; number 0 for the file itself.
struct CardProblem {
  std::int64_t number = 0;
  std::string title;  // as the Cardfile holds it
  CardProblemReason reason = CardProblemReason::UnreadFormat;
  std::int64_t value = 0;
  std::int64_t limit = 0;
  CardAttachment attachment = CardAttachment::None;

  bool operator==(const CardProblem&) const = default;
};

// What the structure says of the Cardfile as a whole.
struct CardfileOutline {
  CardfileFormat format = CardfileFormat::Unknown;
  std::int64_t card_count = 0;
  std::optional<CardProblem> problem;
  // Bytes after the end of the data block that ends last: what no card accounts for.
  std::int64_t unclaimed_tail = 0;
};

struct CardfileStructure : CardfileOutline {
  std::vector<CardStructure> cards;  // every card up to the problem, if any
};

// The cards read one at a time, each through its own index entry, for a caller that keeps of
// each only what it needs. Never throws for anything the bytes hold.
class CardStructureReader {
 public:
  explicit CardStructureReader(const Cardfile& cardfile)
      : CardStructureReader(cardfile, IdentifyCardfile(cardfile.bytes())) {}
  // For a caller that identified the Cardfile already.
  CardStructureReader(const Cardfile& cardfile, CardfileFormat format);

  CardfileFormat format() const { return format_; }
  std::int64_t card_count() const { return card_count_; }
  // Why there is no card to read at all: a problem of number 0.
  const std::optional<CardProblem>& file_problem() const { return file_problem_; }
  // The cards whose index entries lie whole in the file: the count, or fewer when the index
  // runs past the end.
  std::int64_t readable_cards() const { return readable_cards_; }
  // The entries the count announces past the file's end, when there are any.
  std::optional<CardProblem> MissingEntries() const;
  // Where the index ends: no card's data lies before it.
  std::int64_t data_area() const { return data_area_; }
  // Card `number`, from 1 to readable_cards(); the problem when it cannot be read.
  std::optional<CardProblem> Read(std::int64_t number, CardStructure& card) const;

 private:
  const Cardfile& cardfile_;
  CardfileFormat format_ = CardfileFormat::Unknown;
  std::int64_t card_count_ = 0;
  std::optional<CardProblem> file_problem_;
  CardIndex index_;
  std::int64_t data_area_ = 0;
  std::int64_t readable_cards_ = 0;
};

// Never throws for anything the bytes hold; the first card that cannot be read is the problem.
CardfileStructure ReadCardfileStructure(const Cardfile& cardfile);

// True when a card's data block, found through its index entry, holds a picture or a text of
// 256 bytes or more, which the length scan cannot have read right even when the counts agree.
bool HasUnreadableCardBlock(const Cardfile& cardfile, std::int64_t card_count);

}  // namespace pandrel
