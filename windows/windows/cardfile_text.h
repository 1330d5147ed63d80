#pragma once

#include <QString>
#include <string_view>

namespace windows {

// A Cardfile text as the screen shows it: each Windows-1252 byte is one character, 0x00
// included, handed on as plain text.
QString FromCardfileText(std::string_view bytes);

}  // namespace windows
