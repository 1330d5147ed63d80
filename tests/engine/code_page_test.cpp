// The code pages that Cardfile texts are shown in: which one a locale gets, which names a user
// may give, and what the bytes decode to.

#include "pandrel/code_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>

#include "environment_variables.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using namespace std::string_literals;

int PageOf(std::string_view name) {
  const std::optional<CodePage> page = CodePage::Named(name);
  return page ? page->number() : 0;
}

struct LocaleCase {
  const char* locale;
  int page;
};
void PrintTo(const LocaleCase& row, std::ostream* out) {
  *out << '"' << row.locale << '"';
}

class LocalePage : public ::testing::TestWithParam<LocaleCase> {};

TEST_P(LocalePage, IsWindowsAnsiPageOfItsLanguage) {
  EXPECT_EQ(CodePage::ForLocale(GetParam().locale).number(), GetParam().page);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LocalePage,
    ::testing::Values(
        LocaleCase{"ru_RU.UTF-8", 1251}, LocaleCase{"uk_UA.UTF-8", 1251}, LocaleCase{"bg_BG", 1251},
        LocaleCase{"sr_RS", 1251}, LocaleCase{"pl_PL.UTF-8", 1250}, LocaleCase{"cs_CZ", 1250},
        LocaleCase{"sk_SK", 1250}, LocaleCase{"hu_HU", 1250}, LocaleCase{"hr_HR", 1250},
        LocaleCase{"sl_SI", 1250}, LocaleCase{"ro_RO", 1250}, LocaleCase{"el_GR.UTF-8", 1253},
        LocaleCase{"tr_TR.ISO-8859-9", 1254}, LocaleCase{"he_IL", 1255}, LocaleCase{"ar_EG", 1256},
        LocaleCase{"fa_IR", 1256}, LocaleCase{"et_EE", 1257}, LocaleCase{"lv_LV", 1257},
        LocaleCase{"lt_LT", 1257}, LocaleCase{"vi_VN", 1258}, LocaleCase{"th_TH.UTF-8", 874},
        LocaleCase{"ja_JP.eucJP", 932}, LocaleCase{"zh_CN.GB18030", 936},
        LocaleCase{"ko_KR.EUC-KR", 949}, LocaleCase{"zh_TW.Big5", 950},
        LocaleCase{"zh_HK.UTF-8", 950},
        // The language alone, the letter case and a modifier do not matter.
        LocaleCase{"ru", 1251}, LocaleCase{"RU_ru", 1251}, LocaleCase{"sr_RS@latin", 1251},
        LocaleCase{"de_DE@euro", 1252},
        // Everything else is 1252: other languages, a language that only begins like a listed
        // one, Chinese of another territory, and the locales that name no language.
        LocaleCase{"en_US.UTF-8", 1252}, LocaleCase{"fr_FR", 1252}, LocaleCase{"rue_UA", 1252},
        LocaleCase{"zh_SG", 1252}, LocaleCase{"zh", 1252}, LocaleCase{"C", 1252},
        LocaleCase{"C.UTF-8", 1252}, LocaleCase{"POSIX", 1252}, LocaleCase{"", 1252}),
    [](const auto& row) {
      std::string name;
      for (const char c : std::string(row.param.locale)) {
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      }
      return (name.empty() ? "Empty" : name) + "_" + std::to_string(row.param.page);
    });

TEST(UserLocale, IsLcAllThenLcCtypeThenLang) {
  testing::EnvironmentVariables environment;
  environment.Set("LC_ALL", nullptr);
  environment.Set("LC_CTYPE", nullptr);
  environment.Set("LANG", nullptr);
  EXPECT_EQ(CodePage::OfUserLocale().number(), 1252) << "no locale at all";
  environment.Set("LANG", "el_GR.UTF-8");
  EXPECT_EQ(CodePage::OfUserLocale().number(), 1253);
  environment.Set("LC_CTYPE", "pl_PL.UTF-8");
  EXPECT_EQ(CodePage::OfUserLocale().number(), 1250);
  environment.Set("LC_ALL", "");
  EXPECT_EQ(CodePage::OfUserLocale().number(), 1250) << "an empty LC_ALL counts as unset";
  environment.Set("LC_ALL", "ja_JP.UTF-8");
  EXPECT_EQ(CodePage::OfUserLocale().number(), 932);
}

TEST(CodePageNames, AreTheNumbersWithOrWithoutCpOrWindows) {
  EXPECT_EQ(PageOf("1251"), 1251);
  EXPECT_EQ(PageOf("cp1251"), 1251);
  EXPECT_EQ(PageOf("CP932"), 932);
  EXPECT_EQ(PageOf("Windows-1250"), 1250);
  EXPECT_EQ(PageOf("874"), 874);
  for (const char* unknown :
       {"", "cp", "windows-", "1249", "1259", "437", "12510", "01251", " 1251", "1251 ", "-1251",
        "koi8-r", "utf-8", "windows1251", "cp-1251", "99999999999999999999"}) {
    EXPECT_EQ(PageOf(unknown), 0) << '"' << unknown << '"';
  }
  EXPECT_EQ(CodePage::KnownNames(),
            "874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258");
}

struct DecodeCase {
  const char* name;
  const char* page;
  std::string bytes;
  std::string utf8;
  std::u16string utf16;
};

class Decode : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decode, GivesTheCharactersOfThePage) {
  const CodePage page = *CodePage::Named(GetParam().page);
  EXPECT_EQ(page.ToUtf8(GetParam().bytes), GetParam().utf8);
  std::u16string units(GetParam().bytes.size(), u'?');
  units.resize(page.ToUtf16(GetParam().bytes, units.data()));
  EXPECT_EQ(units, GetParam().utf16);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Decode,
    ::testing::Values(
        DecodeCase{"Ascii", "1252", "Card 7\r\n", "Card 7\r\n", u"Card 7\r\n"},
        DecodeCase{"Euro", "1252", "\x80", "\u20AC", u"\u20AC"},        // not the C1 control
        DecodeCase{"LeftOpen", "1252", "\x81", "\xC2\x81", u"\u0081"},  // the C1 control
        DecodeCase{"YDiaeresis", "1252", "\x9F", "\u0178", u"\u0178"},
        DecodeCase{"Latin1", "1252", "J\xFCrgen", "J\u00FCrgen", u"J\u00FCrgen"},
        DecodeCase{"ZeroKept", "1252", "a\0b"s, "a\0b"s, u"a\0b"s},
        DecodeCase{"Cyrillic", "1251", "\xCF\xF0\xE8\xE2\xE5\xF2", "Привет", u"Привет"},
        DecodeCase{"CyrillicLeftOpen", "1251", "\x98", "\xC2\x98", u"\u0098"},
        DecodeCase{"CentralEuropean", "1250", "\x8A\xB9", "Šą", u"Šą"},
        DecodeCase{"Greek", "1253", "\xC1\xE8\xDE\xED\xE1", "Αθήνα", u"Αθήνα"},
        DecodeCase{"GreekLeftOpen", "1253", "a\xAA", "a\uFFFD", u"a\uFFFD"},
        DecodeCase{"Hebrew", "1255", "\xF9\xEC\xE5\xED", "שלום", u"שלום"},
        DecodeCase{"Arabic", "1256", "\xE3\xD1\xCD\xC8\xC7", "مرحبا", u"مرحبا"},
        DecodeCase{"Thai", "874", "\xA1\xD2\xC3", "การ", u"การ"},
        DecodeCase{"Japanese", "932", "\x93\xFA\x96\x7B\\", "日本\\", u"日本\\"},
        DecodeCase{"SimplifiedChinese", "936", "\xD6\xD0\xCE\xC4", "中文", u"中文"},
        DecodeCase{"Korean", "949", "\xC7\xD1\xB1\xB9", "한국", u"한국"},
        DecodeCase{"TraditionalChinese", "950", "\xA4\xA4\xA4\xE5", "中文", u"中文"},
        // A cut through the last character leaves its lead byte alone at the end: left out.
        DecodeCase{"JapaneseCut", "932", "\x93\xFA\x96", "日", u"日"},
        DecodeCase{"TraditionalChineseCut", "950", "ab\xA4", "ab", u"ab"},
        // A lead byte without its second byte elsewhere is one open character, and the byte
        // after it is read for itself: a line break or a zero byte is never swallowed.
        DecodeCase{"LeadBeforeLineBreak", "932", "\x82\r\nA", "\uFFFD\r\nA", u"\uFFFD\r\nA"},
        DecodeCase{"LeadBeforeZero", "936", "\xD6\0\xD6\xD0"s, "\uFFFD\0中"s, u"\uFFFD\0中"s},
        DecodeCase{"DoubleByteZeroKept", "949", "a\0b"s, "a\0b"s, u"a\0b"s},
        DecodeCase{"Empty", "932", "", "", u""}),
    RowName());

// Over every page, every byte and every pair: a single-byte page shows each byte as exactly one
// character, ASCII as itself; a double-byte page never makes more characters than bytes, nor
// loses the line break that follows a pair, whole or broken.
TEST(DecodeEveryByte, NoneIsLostAndNoneGrows) {
  std::string all(256, '\0');
  for (int byte = 0; byte < 256; ++byte)
    all[static_cast<std::size_t>(byte)] = static_cast<char>(byte);
  std::string pairs;
  for (int lead = 0x80; lead < 256; ++lead) {
    for (int second = 0; second < 256; ++second) {
      if (second == '\n') continue;
      pairs += {static_cast<char>(lead), static_cast<char>(second), '\n'};
    }
  }
  for (const int number :
       {874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, 1256, 1257, 1258}) {
    const CodePage page = *CodePage::Named(std::to_string(number));
    std::u16string units(all.size(), u'\0');
    units.resize(page.ToUtf16(all, units.data()));
    if (!page.IsDoubleByte()) {
      ASSERT_EQ(units.size(), 256u) << number;
      for (char16_t byte = 0; byte < 0x80; ++byte) EXPECT_EQ(units[byte], byte) << number;
      continue;
    }
    units.assign(pairs.size(), u'\0');
    units.resize(page.ToUtf16(pairs, units.data()));
    EXPECT_LE(units.size(), pairs.size()) << number;
    EXPECT_EQ(std::count(units.begin(), units.end(), u'\n'), 128 * 255) << number;
  }
}

}  // namespace
}  // namespace pandrel
