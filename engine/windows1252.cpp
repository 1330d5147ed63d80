/*
 * Turns Windows-1252 bytes into UTF-8 one at a time: a table lookup gives the code point, which is
 * then appended as one to three bytes.
 */
#include "pandrel/windows1252.h"

#include <array>

namespace pandrel {
namespace {

// 0x80 to 0x9F; the rest of the code page equals Unicode.
constexpr std::array<char32_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  //
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  //
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  //
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

void AppendUtf8(std::string& out, char32_t c) {
  const auto put = [&out](std::uint32_t byte) { out += static_cast<char>(byte); };
  const auto code = static_cast<std::uint32_t>(c);
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else {
    // Three bytes suffice, as the table's largest value is 0x2122: byte 0x80 becomes 0x20AC and
    // goes out as E2 82 AC.
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

}  // namespace

char32_t Windows1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : char32_t{byte};
}

std::string DecodeWindows1252(std::string_view bytes) {
  std::string out;
  // A lower bound: bytes from 0x80 up take two or three each, so the string may still grow.
  out.reserve(bytes.size());
  for (const char c : bytes) AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace pandrel
