#include "crd2pandrel/display.h"

#include "pandrel/escapes.h"

namespace pandrel::cli {
namespace {

std::string ForTerminal(std::string_view bytes, const CodePage& code_page, bool keeps_lines) {
  const std::string decoded = code_page.ToUtf8(bytes);
  std::string kept;
  kept.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    const auto byte = static_cast<unsigned char>(decoded[i]);
    if (byte == '\r' && keeps_lines) {
      kept += '\n';
      if (i + 1 < decoded.size() && decoded[i + 1] == '\n') ++i;
      continue;
    }
    if ((byte == '\n' || byte == '\t') && keeps_lines) {
      kept += static_cast<char>(byte);
      continue;
    }
    if (byte == 0) continue;  // shows as nothing anyway; a manual import's text ends in one
    // On one line every escape must read back as what it stands for: a backslash of its own too.
    if (byte == '\\' && !keeps_lines) {
      kept += "\\\\";
      continue;
    }
    if (byte < 0x20 || byte == 0x7F) {
      messages::AppendEscapedByte(kept, byte);
      continue;
    }
    // U+0080 to U+009F, the C1 controls, are 0xC2 and then 0x80 to 0x9F in UTF-8; each is escaped
    // by its value, which is the byte a single-byte page gives it from.
    if (byte == 0xC2 && i + 1 < decoded.size() &&
        static_cast<unsigned char>(decoded[i + 1]) < 0xA0) {
      messages::AppendEscapedByte(kept, static_cast<unsigned char>(decoded[++i]));
      continue;
    }
    kept += static_cast<char>(byte);
  }
  return kept;
}

}  // namespace

std::string TerminalText(std::string_view bytes, const CodePage& code_page) {
  return ForTerminal(bytes, code_page, true);
}

std::string TerminalLine(std::string_view bytes, const CodePage& code_page) {
  return ForTerminal(bytes, code_page, false);
}

bool IsUtf8(std::string_view bytes) {
  while (!bytes.empty()) {
    char32_t character = 0;
    const std::size_t length = messages::Utf8Sequence(bytes, character);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string TerminalName(std::string_view name) {
  return messages::OneLineName(name, messages::NameLine::Terminal);
}

}  // namespace pandrel::cli
