#include "crd2pandrel/display.h"

namespace pandrel::cli {

std::string TerminalText(std::string_view bytes, const CodePage& code_page) {
  const std::string decoded = code_page.ToUtf8(bytes);
  std::string kept;
  kept.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(decoded[i]);
    if (byte == '\r') {
      kept += '\n';
      if (i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
      continue;
    }
    if (byte == '\n' || byte == '\t') {
      kept += static_cast<char>(byte);
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) continue;
    // U+0080 to U+009F, the C1 controls, are 0xC2 and then 0x80 to 0x9F in UTF-8.
    if (byte == 0xC2 && i + 1 < decoded.size() &&
        static_cast<unsigned char>(decoded[i + 1]) < 0xA0) {
      ++i;
      continue;
    }
    kept += static_cast<char>(byte);
  }
  return kept;
}

std::string WithLineBreaks(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\r') c = '\n';
  }
  return result;
}

}  // namespace pandrel::cli
