#pragma once

// Names and texts on one line, in the C escapes `ls -b` writes, as both the command and the
// windows show them: nothing in a name ends a line early, moves a terminal's cursor or hides a
// byte that is no UTF-8, and a backslash is doubled, so that what is shown reads back as exactly
// the bytes it stands for.

#include <cstddef>
#include <string>
#include <string_view>

namespace pandrel::messages {

// The length of the well-formed UTF-8 sequence at the start of non-empty `bytes`, 0 if there is
// none (overlong forms, surrogates and values past U+10FFFF are none), and the character it
// encodes.
std::size_t Utf8Sequence(std::string_view bytes, char32_t& character);

// One byte in the C escape `ls -b` writes for it: \a, \b, \t, \n, \v, \f, \r, or else \ooo.
void AppendEscapedByte(std::string& out, unsigned char byte);

// Where a name is shown, which decides what else breaks its line.
enum class NameLine {
  // A terminal's: every control character, C1 among them, byte by byte as `ls -b` escapes it.
  Terminal,
  // A window's: \t, \n and \r by name, other C0 controls and DEL as \ooo, and the characters a
  // text label breaks its line at, U+0085, U+2028 and U+2029, as \uXXXX.
  Window,
};

// A name's bytes (or a message that holds one) on one line: UTF-8 kept, every byte that is no
// UTF-8 as \ooo, control characters escaped as `line` wants them, a backslash doubled where it
// does not separate folders.
std::string OneLineName(std::string_view bytes, NameLine line);

}  // namespace pandrel::messages
