#pragma once

#include <QString>
#include <string_view>

namespace windows {

// A Cardfile text as the screen shows it: each Windows-1252 byte is one character, 0x00
// included, handed on as plain text.
QString FromCardfileText(std::string_view bytes);

// The record display's text for record blocks as the imports collect them: as DisplayText shows
// their FromCardfileText, with its lines grouped into paragraphs for a text box to take in
// quickly. The box shows it and gives it back (toPlainText) just the same.
QString RecordDisplayText(std::string_view blocks);

}  // namespace windows
