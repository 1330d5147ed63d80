#pragma once

#include <QString>
#include <string_view>

#include "pandrel/code_page.h"

namespace windows {

// A Cardfile text as the screen shows it: decoded in the Cardfile's code page, 0x00 included,
// handed on as plain text.
QString FromCardfileText(std::string_view bytes, const pandrel::CodePage& code_page);

// The program's own fixed texts, which are ASCII.
QString FromProgramText(std::string_view text);

// The record display's text for record blocks as the imports collect them: as DisplayText shows
// their FromCardfileText, with its lines grouped into paragraphs for a text box to take in
// quickly. The box shows it and gives it back (toPlainText) just the same.
QString RecordDisplayText(std::string_view blocks, const pandrel::CodePage& code_page);

}  // namespace windows
