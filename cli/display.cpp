#include "crd2pandrel/display.h"

#include "pandrel/windows1252.h"

namespace pandrel::cli {

std::string TerminalText(std::string_view bytes) {
  std::string kept;
  kept.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == '\r') {
      kept += '\n';
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      continue;
    }
    if (byte == '\n' || byte == '\t') {
      kept += static_cast<char>(byte);
      continue;
    }
    const char32_t character = Windows1252ToUnicode(byte);
    const bool control = character < 0x20 || (character >= 0x7F && character < 0xA0);
    if (!control) kept += static_cast<char>(byte);
  }
  return DecodeWindows1252(kept);
}

std::string WithLineBreaks(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\r') c = '\n';
  }
  return result;
}

}  // namespace pandrel::cli
