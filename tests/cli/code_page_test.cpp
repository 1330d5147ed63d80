// crd2pandrel shows Cardfile texts in their code page, by the locale or by --codepage, and
// writes their bytes as they are.

#include <gtest/gtest.h>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "cyrillic_cardfile.h"
#include "environment_variables.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;

// The options are given on top of the test's own arguments; each row must lead to Windows-1251, by
// the locale or by --codepage.
struct ChoiceCase {
  const char* name;
  const char* locale;
  std::vector<std::string> options;
};

class CyrillicCardfileShown : public ::testing::TestWithParam<ChoiceCase> {
 protected:
  CommandResult Run(std::vector<std::string> args, const std::string& typed = "",
                    bool in_is_terminal = false) const {
    // Appended last, so an argument list must not end in an option that still waits for its value.
    args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
    return RunInProcess(args, typed, in_is_terminal);
  }
};

// Follows one Cardfile through the conversion report, both forms of the dump and the manual
// questions. The text must show as Cyrillic in all of them, while the file written holds the code
// page's own bytes.
TEST_P(CyrillicCardfileShown, InCyrillicWithItsBytesKept) {
  EnvironmentVariables environment;
  environment.Set("LC_ALL", GetParam().locale);
  TempFolder folder;
  const fs::path cardfile = folder.Write("contacts.crd", CyrillicCardfile());
  const auto& cards = CyrillicCards();

  const CommandResult converted = Run({"--json", cardfile.string()});
  ASSERT_EQ(converted.exit_code, 0) << converted.err;
  EXPECT_EQ(JsonLines(converted.out).at(0)["titles"],
            nlohmann::json::array({cards[0].title, cards[1].title, cards[2].title}));
  EXPECT_EQ(ReadFile(folder.path() / "contacts.pandrel"), CyrillicRecords());

  const fs::path records = folder.path() / "contacts.pandrel";
  const CommandResult dump = Run({"--dump", records.string()});
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  // The scrambling changes digits, not Cyrillic letters.
  EXPECT_EQ(dump.out,
            "Record 1\n  Title: Иванова, Анна\n  Text:  Анна Иванова\n         ул. Садовая, 56\n"
            "         Москва\n"
            "Record 2\n  Title: Петров, Олег\n  Text:  Олег Петров\n         пр. Мира, ;\n"
            "         Казань\n"
            "Record 3\n  Title: Щи\n  Text:  Щи!\n");
  const CommandResult dump_json = Run({"--dump", records.string(), "--json"});
  EXPECT_EQ(dump_json.exit_code, 0) << dump_json.err;
  EXPECT_EQ(JsonLines(dump_json.out).at(1)["title"], cards[1].title);
  EXPECT_EQ(JsonLines(dump_json.out).at(2)["text"], "Щи!");

  // Needs -f since the first run wrote contacts.pandrel. The one question is about "Щи!": three
  // bytes and the closing zero make a short run of 4, where the other texts are long enough to
  // pass unasked.
  const CommandResult manual = Run({"--json", "-m", "-a", "yes", "-f", cardfile.string()});
  ASSERT_EQ(manual.exit_code, 0) << manual.err;
  const nlohmann::json questions = JsonLines(manual.out).at(0)["questions"];
  ASSERT_EQ(questions.size(), 1u) << questions;
  EXPECT_NE(questions[0]["text"].get<std::string>().find("Starting here>Щи!"), std::string::npos)
      << questions[0]["text"];
  // In the terminal, too.
  const CommandResult asked = Run({"-m", "-f", cardfile.string()}, "y\n", /*in_is_terminal=*/true);
  ASSERT_EQ(asked.exit_code, 0) << asked.err;
  EXPECT_NE(asked.err.find("crd2pandrel: Starting here>Щи!<Ending here\n"), std::string::npos)
      << asked.err;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, CyrillicCardfileShown,
    ::testing::Values(ChoiceCase{"RussianLocale", "ru_RU.UTF-8", {}},
                      ChoiceCase{"UkrainianLocale", "uk_UA.UTF-8", {}},
                      ChoiceCase{"CodePageOption", "C.UTF-8", {"--codepage", "1251"}},
                      // The option wins over the locale, whose page would be Greek.
                      ChoiceCase{"OptionOverLocale", "el_GR.UTF-8", {"--codepage", "cp1251"}}),
    RowName());

// No German page is listed, so the fallback applies: in Windows-1252 0xFC is ü and 0xDF is ß.
TEST(CodePage, OfTheLocaleIsWindows1252WhereNoOtherIsListed) {
  EnvironmentVariables environment;
  environment.Set("LC_ALL", "de_DE.UTF-8");
  TempFolder folder;
  const fs::path cardfile =
      folder.Write("c.crd", CardfileBuilder().Card("Gr\xFC\xDF", "x").Build());
  const CommandResult result = RunInProcess({"--json", cardfile.string()});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(JsonLines(result.out).at(0)["titles"], nlohmann::json::array({"Grüß"}));
}

// A record keeps 32 bytes of a title and 300 of a text, which can end in the first byte of a
// double-byte character: the dump shows the characters whole and leaves that byte out.
TEST(CodePage, DoubleByteCharactersAreNotSplitAtTheRecordsCuts) {
  TempFolder folder;
  std::string japan, book;  // 日 and 本, two bytes each, neither changed by the scrambling
  // Sixteen characters of two bytes fill the 32 bytes of a title exactly, and 150 fill the 300 of
  // a text.
  for (int i = 0; i < 16; ++i) japan += "\x93\xFA";
  for (int i = 0; i < 150; ++i) book += "\x96\x7B";
  // The single-byte A and F shift the rest by one, so the cut splits a pair: 1 + 15 * 2 + 1 bytes
  // of title and 1 + 149 * 2 + 1 of text. The second record's title fits whole and fills its field
  // to the last byte.
  const fs::path records = folder.Write(
      "japanese.pandrel", CompleteRecord(("A" + japan).substr(0, 32), ("F" + book).substr(0, 300)) +
                              CompleteRecord(japan, "wlsvx"));

  // Expected in UTF-8: 15 and 149 whole characters after the letter, the lone first byte gone, and
  // all 16 in the uncut title.
  std::string cut_title = "A", whole_title, cut_text = "F";
  for (int i = 0; i < 15; ++i) cut_title += "日";
  for (int i = 0; i < 16; ++i) whole_title += "日";
  for (int i = 0; i < 149; ++i) cut_text += "本";
  const CommandResult dump = RunInProcess({"--dump", records.string(), "--codepage", "932"});
  EXPECT_EQ(dump.exit_code, 0) << dump.err;
  EXPECT_EQ(dump.out, "Record 1\n  Title: " + cut_title + "\n  Text:  " + cut_text +
                          "\nRecord 2\n  Title: " + whole_title + "\n  Text:  wlsvx\n");
  const auto lines =
      JsonLines(RunInProcess({"--dump", records.string(), "--codepage", "932", "--json"}).out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["title"], cut_title);
  EXPECT_EQ(lines[0]["text"], cut_text);
}

// Tries a name of another form and a number just below 1250, once converting and once with --dump,
// so both paths must check the name.
TEST(CodePage, AnUnknownNameIsAUsageErrorThatListsTheNamesAccepted) {
  TempFolder folder;
  const fs::path cardfile = folder.Write("c.crd", CardfileBuilder().Card("T", "text").Build());
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"koi8-r", {"--codepage", "koi8-r", cardfile.string()}},
           {"1249", {"--dump", cardfile.string(), "--codepage", "1249"}}}) {
    const CommandResult result = RunInProcess(args);
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    // rfind from position 0 finds the text only at the very start, so this is a starts-with test.
    EXPECT_EQ(result.err.rfind("crd2pandrel: --codepage: unknown code page \"" + name + "\"", 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find("874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, 1255, "
                              "1256, 1257, 1258"),
              std::string::npos)
        << result.err;
  }
  // The usage error comes before any conversion, so no output may exist.
  EXPECT_FALSE(fs::exists(folder.path() / "c.pandrel"));
}

}  // namespace
}  // namespace pandrel::testing
