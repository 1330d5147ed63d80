#include "crd2pandrel/display.h"

#include "pandrel/windows1252.h"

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

}  // namespace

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
    if (byte == 0) continue;  // shows as nothing anyway; a manual import's text ends in one
    if (IsControl(Windows1252ToUnicode(byte))) {
      AppendEscaped(kept, byte);
    } else {
      kept += static_cast<char>(byte);
    }
  }
  return DecodeWindows1252(kept);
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
    if (character == '\\') shown += '\\';
    shown.append(name.substr(0, length));
    name.remove_prefix(length);
  }
  return shown;
}

std::string WithLineBreaks(std::string_view text) {
  std::string result(text);
  for (char& c : result) {
    if (c == '\r') c = '\n';
  }
  return result;
}

}  // namespace pandrel::cli
