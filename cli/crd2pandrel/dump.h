#pragma once

#include <filesystem>
#include <iosfwd>

#include "pandrel/code_page.h"

namespace pandrel::cli {

// Lists every whole record of a card record file on `out`, as text or as one JSON object per
// line, its titles and texts decoded in `code_page`. A size that is not a whole number of records,
// or a file that cannot be read, is reported on `err`. Returns the exit code.
int DumpRecordFile(const std::filesystem::path& file, bool json, const CodePage& code_page,
                   std::ostream& out, std::ostream& err);

// The same for a card record file read from a stream to its end; `shown` names it in errors.
int DumpRecordStream(std::istream& in, const std::filesystem::path& shown, bool json,
                     const CodePage& code_page, std::ostream& out, std::ostream& err);

}  // namespace pandrel::cli
