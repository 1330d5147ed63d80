#pragma once

#include <string>
#include <string_view>

#include "pandrel/code_page.h"

namespace pandrel::cli {

// Cardfile bytes as a terminal should show them: decoded in the Cardfile's code page to UTF-8,
// CR LF, a lone CR and a lone LF each one line break, tabs kept, 0x00 left out and every other
// control character escaped (\033 for ESC, as `ls -b` writes it), so that nothing in a Cardfile
// ends the text early or moves the cursor.
std::string TerminalText(std::string_view bytes, const CodePage& code_page);
// The same for Cardfile bytes that stand on one line of a report, a title or a class name: line
// breaks and tabs are escaped too, so that no title can start a line of its own, and a backslash
// is doubled, so that the line reads back as exactly the text it shows.
std::string TerminalLine(std::string_view bytes, const CodePage& code_page);

// A file name, or a message that holds one, as a terminal should show it: UTF-8 kept, control
// characters (line breaks among them) and bytes that are no UTF-8 escaped as `ls -b` does, a
// backslash doubled, so that the name reads back unambiguously; where backslashes separate
// folders (Windows), which no name can hold, they stand as they are.
std::string TerminalName(std::string_view name);

// Whether `bytes` are well-formed UTF-8 throughout.
bool IsUtf8(std::string_view bytes);

}  // namespace pandrel::cli
