#pragma once

#include <string>
#include <string_view>

namespace pandrel {

// Cardfile texts are Windows-1252. Every byte maps to one character (the five bytes the code
// page leaves open map to the C1 controls of the same value), and 0x00 stays U+0000.
std::string DecodeWindows1252(std::string_view bytes);  // to UTF-8
char32_t Windows1252ToUnicode(unsigned char byte);

}  // namespace pandrel
