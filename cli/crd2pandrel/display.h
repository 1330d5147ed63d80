#pragma once

#include <string>
#include <string_view>

#include "pandrel/code_page.h"

namespace pandrel::cli {

// Cardfile bytes as a terminal should show them: decoded in the Cardfile's code page to UTF-8,
// CR LF, a lone CR and a lone LF each one line break, every other control character (0x00 among
// them) left out, so that nothing in a Cardfile ends the text early or moves the cursor.
std::string TerminalText(std::string_view bytes, const CodePage& code_page);

// The program's own texts use a bare CR as their line break; a terminal needs LF.
std::string WithLineBreaks(std::string_view text);

}  // namespace pandrel::cli
