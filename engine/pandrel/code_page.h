#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace pandrel {

// The Windows ANSI code page a Cardfile's texts were written in. The records keep the Cardfile's
// bytes as they are; only what is shown is decoded, through the system's own tables (glibc's
// iconv, Windows' MultiByteToWideChar).
//
// Decoding never fails and never stops early: 0x00 stays U+0000; a byte or pair the page leaves
// open shows as U+FFFD, except that a single-byte page's open bytes 0x80 to 0x9F show as the C1
// control of the same value, as Windows shows them; and a lead byte at the very end, the half of
// a double-byte character that a cut left over, is left out.
//
// A code page's tables of the system's answers are made at the first text decoded in that page and
// kept for the process; one CodePage object decodes on one thread at a time.
class CodePage {
 public:
  // "1251", or "cp1251" or "windows-1251" in any letter case; nullopt for a page not known.
  static std::optional<CodePage> Named(std::string_view name);
  // The page Windows gives the locale named, such as "ru_RU.UTF-8": by its language, and for
  // Chinese by its territory; 1252 for every other locale, "C" and "POSIX" among them.
  static CodePage ForLocale(std::string_view locale);
  // The locale the environment chooses for characters: LC_ALL, else LC_CTYPE, else LANG.
  static CodePage OfUserLocale();
  // The pages known, for telling a user what Named accepts: "874, 932, ... 1258".
  static std::string KnownNames();

  int number() const { return number_; }
  bool IsDoubleByte() const;

  std::string ToUtf8(std::string_view bytes) const;
  // Writes into `out`, which must have room for bytes.size() units, and returns the units
  // written: never more than the bytes.
  std::size_t ToUtf16(std::string_view bytes, char16_t* out) const;

 private:
  class Decoder;
  explicit CodePage(int number) : number_(number) {}
  const Decoder& decoder() const;

  int number_;
  mutable std::shared_ptr<const Decoder> decoder_;
};

}  // namespace pandrel
