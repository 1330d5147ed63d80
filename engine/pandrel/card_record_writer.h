#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pandrel/card_record.h"
#include "pandrel/import_view.h"

namespace pandrel {

// The scrambling of card texts: each character strictly between '/' and '{' moves up by 4;
// everything else passes unchanged.
std::string EncodeText(std::string_view PlainText);

// Where a running import puts its records, keeps its count and shows its effects.
struct ImportContext {
  RecordStore& records;
  ImportState& state;
  ImportView& view;
};

// Writes a title record (contents 0x00) and shows "Getting Title N". Throws FileError.
void SaveTitleToFile(ImportContext& context, std::int64_t RecordNumber, std::string_view TitleText);

// Counts the text, writes it scrambled into record CardsSaved beside the title already there
// and shows "Getting Record N". Throws FileError.
void SaveContentsToFile(ImportContext& context, std::string_view RecordContents);
// The same for contents already cut from a text of `text_length` bytes, which the cut names.
void SaveContentsToFile(ImportContext& context, std::string_view RecordContents,
                        std::int64_t text_length);

}  // namespace pandrel
