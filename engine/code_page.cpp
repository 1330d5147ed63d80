#include "pandrel/code_page.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <mutex>

#include "pandrel/platform.h"

namespace pandrel {
namespace {

constexpr std::array<int, 14> kKnownPages = {874,  932,  936,  949,  950,  1250, 1251,
                                             1252, 1253, 1254, 1255, 1256, 1257, 1258};
constexpr int kDefaultPage = 1252;
constexpr char16_t kOpen = 0xFFFD;

struct LocalePage {
  std::string_view language;
  std::string_view territory;  // empty: any
  int page;
};

// Windows' ANSI code page of each language whose page is not 1252.
constexpr std::array<LocalePage, 26> kLocalePages = {{
    {"ru", "", 1251},  {"uk", "", 1251}, {"bg", "", 1251}, {"sr", "", 1251},  {"pl", "", 1250},
    {"cs", "", 1250},  {"sk", "", 1250}, {"hu", "", 1250}, {"hr", "", 1250},  {"sl", "", 1250},
    {"ro", "", 1250},  {"el", "", 1253}, {"tr", "", 1254}, {"he", "", 1255},  {"ar", "", 1256},
    {"fa", "", 1256},  {"et", "", 1257}, {"lv", "", 1257}, {"lt", "", 1257},  {"vi", "", 1258},
    {"th", "", 874},   {"ja", "", 932},  {"ko", "", 949},  {"zh", "CN", 936}, {"zh", "TW", 950},
    {"zh", "HK", 950},
}};

bool IsDoubleBytePage(int number) {
  return number == 932 || number == 936 || number == 949 || number == 950;
}

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
           return lower(x) == lower(y);
         });
}

bool StartsWithLetters(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameLetters(text.substr(0, prefix.size()), prefix);
}

// Every character of every page lies in the Basic Multilingual Plane.
void AppendUtf8(std::string& out, char16_t c) {
  const auto put = [&out](std::uint32_t byte) { out += static_cast<char>(byte); };
  const auto code = static_cast<std::uint32_t>(c);
  if (code < 0x80) {
    put(code);
  } else if (code < 0x800) {
    put(0xC0 | (code >> 6));
    put(0x80 | (code & 0x3F));
  } else {
    put(0xE0 | (code >> 12));
    put(0x80 | ((code >> 6) & 0x3F));
    put(0x80 | (code & 0x3F));
  }
}

}  // namespace

// Every page becomes tables of the system's answers, for each byte on its own and, in a
// double-byte page, for each pair that starts with a lead byte: a record display of megabytes
// then costs a look-up per character, and each character is judged on its own. (A stream
// through iconv is not: glibc's CP949 reports some invalid pairs only after it has passed the
// byte that follows them, which would lose a line break or a zero byte.)
class CodePage::Decoder {
 public:
  explicit Decoder(int number) {
    const platform::CodePageDecoder converter(number);
    const bool double_byte = IsDoubleBytePage(number);
    for (int byte = 0; byte < 256; ++byte) {
      const char piece[] = {static_cast<char>(byte)};
      const platform::DecodedPiece answer = converter.Decode({piece, 1});
      const auto index = static_cast<std::size_t>(byte);
      // A single-byte page's open bytes below 0xA0 are C1 controls, as Windows shows them.
      char16_t shown =
          !double_byte && byte >= 0x80 && byte < 0xA0 ? static_cast<char16_t>(byte) : kOpen;
      if (answer.complete) shown = answer.character;
      single_[index] = shown;
      // Lead bytes are 0x81 to 0xFE in every double-byte page.
      lead_[index] = double_byte && byte >= 0x80 && answer.incomplete;
    }
    for (int lead = 0x80; lead < 256; ++lead) {
      if (!lead_[static_cast<std::size_t>(lead)]) continue;
      for (int second = 0; second < 256; ++second) {
        const char piece[] = {static_cast<char>(lead), static_cast<char>(second)};
        const platform::DecodedPiece answer = converter.Decode({piece, 2});
        pairs_[PairIndex(lead, second)] = answer.complete ? answer.character : kNoPair;
      }
    }
  }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Calls emit(char16_t) for every character of `bytes`, in order.
  template <class Emit>
  void Decode(std::string_view bytes, Emit&& emit) const {
    const auto* byte = reinterpret_cast<const unsigned char*>(bytes.data());
    const auto* end = byte + bytes.size();
    while (byte != end) {
      if (!lead_[*byte]) {
        emit(single_[*byte++]);
        continue;
      }
      if (byte + 1 == end) break;  // the half a cut left over
      const char16_t pair = pairs_[PairIndex(byte[0], byte[1])];
      if (pair == kNoPair) {
        emit(kOpen);
        ++byte;  // the byte after it may be a line break, a zero byte or a lead byte of its own
      } else {
        emit(pair);
        byte += 2;
      }
    }
  }

 private:
  static constexpr char16_t kNoPair = 0;  // no pair decodes to U+0000

  static std::size_t PairIndex(int lead, int second) {
    return static_cast<std::size_t>((lead - 0x80) * 256 + second);
  }

  std::array<char16_t, 256> single_{};
  std::array<bool, 256> lead_{};
  std::array<char16_t, 128 * 256> pairs_{};
};

std::optional<CodePage> CodePage::Named(std::string_view name) {
  for (const std::string_view prefix : {"windows-", "cp"}) {
    if (StartsWithLetters(name, prefix)) {
      name.remove_prefix(prefix.size());
      break;
    }
  }
  if (name.empty() || name.size() > 4 ||
      !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const int number = std::stoi(std::string(name));
  if (std::find(kKnownPages.begin(), kKnownPages.end(), number) == kKnownPages.end()) {
    return std::nullopt;
  }
  return CodePage(number);
}

CodePage CodePage::ForLocale(std::string_view locale) {
  // language[_territory][.charset][@modifier]
  const std::size_t language_end = std::min(locale.find_first_of("_-.@"), locale.size());
  const std::string_view language = locale.substr(0, language_end);
  std::string_view territory;
  if (language_end < locale.size() &&
      (locale[language_end] == '_' || locale[language_end] == '-')) {
    const std::string_view rest = locale.substr(language_end + 1);
    territory = rest.substr(0, std::min(rest.find_first_of(".@"), rest.size()));
  }
  for (const LocalePage& row : kLocalePages) {
    if (SameLetters(row.language, language) &&
        (row.territory.empty() || SameLetters(row.territory, territory))) {
      return CodePage(row.page);
    }
  }
  return CodePage(kDefaultPage);
}

CodePage CodePage::OfUserLocale() {
  if (const std::optional<int> page = platform::SystemAnsiCodePage();
      page && std::find(kKnownPages.begin(), kKnownPages.end(), *page) != kKnownPages.end()) {
    return CodePage(*page);
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return ForLocale(value);
  }
  return CodePage(kDefaultPage);
}

std::string CodePage::KnownNames() {
  std::string names;
  for (const int number : kKnownPages) {
    if (!names.empty()) names += ", ";
    names += std::to_string(number);
  }
  return names;
}

bool CodePage::IsDoubleByte() const {
  return IsDoubleBytePage(number_);
}

const CodePage::Decoder& CodePage::decoder() const {
  // A double-byte page's tables take 32,768 conversions: each page is made once a process, not
  // once for every CodePage of it.
  static std::mutex made_mutex;
  static std::map<int, std::shared_ptr<const Decoder>> made;
  if (!decoder_) {
    const std::lock_guard lock(made_mutex);
    std::shared_ptr<const Decoder>& decoder = made[number_];
    if (!decoder) decoder = std::make_shared<const Decoder>(number_);
    decoder_ = decoder;
  }
  return *decoder_;
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  std::string out;
  if (bytes.empty()) return out;
  out.reserve(bytes.size());
  decoder().Decode(bytes, [&out](char16_t c) { AppendUtf8(out, c); });
  return out;
}

std::size_t CodePage::ToUtf16(std::string_view bytes, char16_t* out) const {
  if (bytes.empty()) return 0;
  char16_t* const start = out;
  decoder().Decode(bytes, [&out](char16_t c) { *out++ = c; });
  return static_cast<std::size_t>(out - start);
}

}  // namespace pandrel
