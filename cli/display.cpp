#include "crd2pandrel/display.h"

#include "pandrel/native_file.h"

namespace pandrel::cli {
namespace {

// One control character or stray byte in the C escape form `ls -b` uses.
void AppendEscaped(std::string& out, unsigned char byte) {
  switch (byte) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\v':
      out += "\\v";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\r':
      out += "\\r";
      return;
    default:
      out += '\\';
      out += static_cast<char>('0' + (byte >> 6));
      out += static_cast<char>('0' + ((byte >> 3) & 7));
      out += static_cast<char>('0' + (byte & 7));
  }
}

bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

// The length of the well-formed UTF-8 sequence at the start of `bytes`, 0 if there is none, and
// the character it encodes.
std::size_t Utf8Sequence(std::string_view bytes, char32_t& character) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    character = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    character = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    character = lead & 0x07;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    character = (character << 6) | (next & 0x3F);
  }
  // Overlong forms, surrogates and values past Unicode are no UTF-8.
  if ((length == 3 && character < 0x800) || (length == 4 && character < 0x10000) ||
      (character >= 0xD800 && character <= 0xDFFF) || character > 0x10FFFF) {
    return 0;
  }
  return length;
}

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
      AppendEscaped(kept, byte);
      continue;
    }
    // U+0080 to U+009F, the C1 controls, are 0xC2 and then 0x80 to 0x9F in UTF-8; each is escaped
    // by its value, which is the byte a single-byte page gives it from.
    if (byte == 0xC2 && i + 1 < decoded.size() &&
        static_cast<unsigned char>(decoded[i + 1]) < 0xA0) {
      AppendEscaped(kept, static_cast<unsigned char>(decoded[++i]));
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
    const std::size_t length = Utf8Sequence(bytes, character);
    if (length == 0) return false;
    bytes.remove_prefix(length);
  }
  return true;
}

std::string TerminalName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    char32_t character = 0;
    const std::size_t length = Utf8Sequence(name, character);
    if (length == 0 || IsControl(character)) {
      // A C1 control is escaped byte by byte, as a stray byte is.
      const std::size_t escaped = length == 0 ? 1 : length;
      for (std::size_t i = 0; i < escaped; ++i) {
        AppendEscaped(shown, static_cast<unsigned char>(name[i]));
      }
      name.remove_prefix(escaped);
      continue;
    }
    if (character == '\\' && !platform::kBackslashSeparatesFolders) shown += '\\';
    shown.append(name.substr(0, length));
    name.remove_prefix(length);
  }
  return shown;
}

}  // namespace pandrel::cli
