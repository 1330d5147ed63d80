#pragma once

// The Cardfile read by its structure: each card's data found through its index entry, a
// picture or an object passed over by its own recorded sizes, the text by its full length.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pandrel/card_record_writer.h"
#include "pandrel/cardfile.h"
#include "pandrel/import_passes.h"

namespace pandrel {

enum class CardfileFormat {
  Mgc,      // Windows 3.0 and 3.1, pictures only
  Rrg,      // Windows 3.1 with OLE 1.0 objects
  Dko,      // the later Unicode Cardfile: recognised, not read
  Unknown,  // not a Cardfile
};

// MGC by the rule of CheckCardfileSignature; RRG and DKO by their first three bytes.
CardfileFormat IdentifyCardfile(std::span<const std::uint8_t> bytes);
// Reads only the first bytes. Throws FileError when the file cannot be read.
CardfileFormat IdentifyCardfile(const std::filesystem::path& path);
std::string_view FormatName(CardfileFormat format);  // "MGC", "RRG", "DKO", "unknown"

// Where the count and the index lie in a format: MGC for anything but RRG.
CardfileLayout LayoutOf(CardfileFormat format);

// What lies on a card beside its text.
enum class CardAttachment { None, Picture, EmbeddedObject, LinkedObject, StaticObject };
std::string_view AttachmentName(CardAttachment attachment);  // "picture", "embedded object", ...

struct CardStructure {
  std::int64_t number = 0;  // 1-based, in index order
  std::string title;        // the index line up to its zero byte, as the Cardfile holds it
  std::int64_t data_offset = 0;
  CardAttachment attachment = CardAttachment::None;
  std::string object_class;          // an object's OLE class name, e.g. "PBrush"
  std::int64_t attachment_size = 0;  // the bytes passed over for it
  std::int64_t text_offset = 0;      // 0-based, in the Cardfile
  std::int64_t text_length = 0;
};

// The first card the structure cannot be followed through.
struct CardProblem {
  std::int64_t number = 0;
  std::string title;   // as the Cardfile holds it
  std::string reason;  // plain English, e.g. "its text runs past the end of the file"
};

struct CardfileStructure {
  CardfileFormat format = CardfileFormat::Unknown;
  std::int64_t card_count = 0;
  std::vector<CardStructure> cards;  // every card up to the problem, if any
  std::optional<CardProblem> problem;
  // Bytes after the end of the data block that ends last: what no card accounts for.
  std::int64_t unclaimed_tail = 0;
};

// Never throws for anything the bytes hold; the first card that cannot be read is the problem.
CardfileStructure ReadCardfileStructure(const Cardfile& cardfile);

struct StructureTextPassResult {
  std::int64_t TextsFound = 0;
  std::string collected_display;
};

// Stores every card's text through SaveContentsToFile in index order, a blank card's empty
// text too, and shows each as the automatic import's record block.
StructureTextPassResult ImportStructuredTexts(const Cardfile& cardfile,
                                              const CardfileStructure& structure,
                                              const TitlePassResult& titles,
                                              ImportContext& context);

struct StructureImportOutcome {
  CardfileStructure structure;
  TitlePassResult titles;
  StructureTextPassResult texts;
  bool succeeded = false;  // false exactly when structure.problem is set; no text was stored
};

// The title pass, then, when every card can be read, the text pass. A card that cannot be read
// stops the import before any text is stored. Throws FileError when the Cardfile or the record
// store fails.
StructureImportOutcome RunStructureImport(const std::filesystem::path& cardfile_path,
                                          ImportContext& context);
// The same on a Cardfile already read, e.g. from a stream.
StructureImportOutcome RunStructureImport(const Cardfile& cardfile, ImportContext& context);

// "Card 3 "Insurance" cannot be read: its text runs past the end of the file", with the title's
// bytes as they stand; the caller decodes the whole for display.
std::string DescribeCardProblem(const CardProblem& problem);

}  // namespace pandrel
