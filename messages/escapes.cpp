/*
 * Turns arbitrary bytes into text that stays on one line. OneLineName walks the input from the
 * front: Utf8Sequence measures the next character, and its result and the kind of line decide
 * whether that character is copied or escaped. A byte that starts no valid character goes out in
 * octal by itself, and the walk resumes at the byte after it. The helpers append to the caller's
 * string and keep no state between calls.
 */
#include "pandrel/escapes.h"

#include <string_view>

#include "pandrel/native_file.h"

namespace pandrel::messages {
namespace {

// Three digits whatever the value, so that a digit following in the name is not taken for part of
// the escape: 0x1B gives \033.
void AppendOctal(std::string& out, unsigned char byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// Takes a decoded character, not a byte: 0x80 to 0x9F also occur as continuation bytes inside
// ordinary characters.
bool IsControl(char32_t character) {
  return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

// Whether `character` is escaped on a window's line, and appended so if it is.
bool AppendWindowEscape(std::string& out, char32_t character) {
  switch (character) {
    case '\t':
      out += "\\t";
      return true;
    case '\n':
      out += "\\n";
      return true;
    case '\r':
      out += "\\r";
      return true;
    case 0x85:
    case 0x2028:
    case 0x2029: {
      constexpr std::string_view kHexDigits = "0123456789abcdef";
      out += "\\u";
      for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(character >> shift) & 0xF];
      return true;
    }
    default:
      break;
  }
  // What passes this line is below 0x20 or is 0x7F, so the cast to one byte loses nothing. C1
  // controls other than U+0085 are left for the caller to copy.
  if (character >= 0x20 && character != 0x7F) return false;
  AppendOctal(out, static_cast<unsigned char>(character));
  return true;
}

}  // namespace

// The lead byte gives the length and the top bits, and each continuation byte adds six more: C3 A9
// starts as 3 and becomes 0xE9. On a return of 0, `character` may hold a partial value.
std::size_t Utf8Sequence(std::string_view bytes, char32_t& character) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  std::size_t length = 0;
  if (lead < 0x80) {
    character = lead;
    return 1;
  }
  // C0 and C1 could only start overlong forms, so they are left out here and the check at the end
  // needs no case for length 2.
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

void AppendEscapedByte(std::string& out, unsigned char byte) {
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
      AppendOctal(out, byte);
  }
}

std::string OneLineName(std::string_view bytes, NameLine line) {
  std::string shown;
  shown.reserve(bytes.size());
  while (!bytes.empty()) {
    char32_t character = 0;
    const std::size_t length = Utf8Sequence(bytes, character);
    if (length == 0) {
      AppendOctal(shown, static_cast<unsigned char>(bytes[0]));
      bytes.remove_prefix(1);
      continue;
    }
    if (line == NameLine::Terminal && IsControl(character)) {
      // A C1 control is escaped byte by byte, as a stray byte is.
      for (std::size_t i = 0; i < length; ++i) {
        // U+0085 is the bytes C2 85, so it is shown as \302\205.
        AppendEscapedByte(shown, static_cast<unsigned char>(bytes[i]));
      }
    } else if (line == NameLine::Terminal || !AppendWindowEscape(shown, character)) {
      // Where a backslash separates folders, doubling it would misname every path.
      if (character == '\\' && !platform::kBackslashSeparatesFolders) shown += '\\';
      shown.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return shown;
}

}  // namespace pandrel::messages
