#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pandrel/record_stores.h"

namespace pandrel {

// The scrambling of card texts: each character strictly between '/' and '{' moves up by 4;
// everything else passes unchanged.
std::string EncodeText(std::string_view PlainText);

// Writes a title record (contents 0x00). Throws FileError.
void SaveTitleToFile(RecordStore& records, std::int64_t RecordNumber, std::string_view TitleText);

// Writes the text scrambled into the record beside the title already there, as much of it as
// the field takes. Throws FileError.
void SaveContentsToFile(RecordStore& records, std::int64_t RecordNumber,
                        std::string_view RecordContents);

}  // namespace pandrel
