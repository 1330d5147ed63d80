#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pandrel/card_record.h"

namespace pandrel {

// The scrambling of card texts: each character strictly between '/' and '{' moves up by 4;
// everything else passes unchanged.
std::string EncodeText(std::string_view PlainText);

// Writes a title record (contents 0x00). Throws FileError.
void SaveTitleToFile(RecordStore& records, std::int64_t RecordNumber, std::string_view TitleText);

// Writes the text scrambled into the record beside the title already there. The contents may
// already be cut from a text of `text_length` bytes. True when the record keeps only part of
// the text. Throws FileError.
bool SaveContentsToFile(RecordStore& records, std::int64_t RecordNumber,
                        std::string_view RecordContents, std::int64_t text_length);

}  // namespace pandrel
