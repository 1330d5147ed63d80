// The windows show a Cardfile's texts in its code page, by the locale or as --codepage chose it,
// and save its bytes as they are.

#include "cyrillic_cardfile.h"
#include "environment_variables.h"
#include "table_rows.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using pandrel::testing::CyrillicCardfile;
using pandrel::testing::CyrillicCards;
using pandrel::testing::CyrillicRecords;
using pandrel::testing::ReadFile;

struct ChoiceCase {
  const char* name;
  const char* locale;
  const char* code_page;  // as --codepage sets it; none: the locale's
};

// Each row reaches its code page by its own route, but the expected titles, texts and bytes are
// the same for all of them.
class CyrillicCardfileInTheWindows : public WindowsTest,
                                     public ::testing::WithParamInterface<ChoiceCase> {};

// Decodes the expected UTF-8 text and turns each CR LF into a single LF, the line break that
// toPlainText() returns.
QString Utf8(const std::string& text) {
  return QString::fromStdString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

TEST_P(CyrillicCardfileInTheWindows, ShowsCyrillicAndSavesTheBytes) {
  pandrel::testing::EnvironmentVariables environment;
  // The locale has to be in place before StartProgram, so that the program starts under it.
  environment.Set("LC_ALL", GetParam().locale);
  StartProgram();
  if (GetParam().code_page != nullptr) {
    // Chosen before the cardfile is opened; a row with a null code_page skips this and keeps the
    // locale's choice.
    program().DecodeTextsIn(*pandrel::CodePage::Named(GetParam().code_page));
  }
  const auto& cards = CyrillicCards();
  PandrelImport& manager = OpenManager("contacts.crd", CyrillicCardfile());

  Click(manager, "cmdImport");
  // The message's shown()[0] is evaluated only when the assertion fails, so an empty list is never
  // indexed.
  ASSERT_TRUE(boxes_.shown().empty()) << boxes_.shown()[0].text.toStdString();
  QStringList titles;
  const QListWidget* list = Control<QListWidget>(manager, "List1");
  for (int row = 0; row < list->count(); ++row) titles << list->item(row)->text();
  EXPECT_EQ(titles,
            QStringList({Utf8(cards[0].title), Utf8(cards[1].title), Utf8(cards[2].title)}));
  EXPECT_EQ(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText(),
            "Record  1\n------------------\n" + Utf8(cards[0].text) + "\n\n" +
                "Record  2\n------------------\n" + Utf8(cards[1].text) + "\n\n" +
                "Record  3\n------------------\n" + Utf8(cards[2].text) + "\n\n");
  // Compared as raw bytes, undecoded, so converting the texts for display must not alter what is
  // saved.
  EXPECT_EQ(ReadFile(Scratch()), CyrillicRecords());

  // The manual import's question about the last text, and the record display after it.
  Click(manager, "cmdCancel");
  // The answer is queued first because the question comes up during the click below.
  boxes_.Answer(forms::msgbox::kYes);
  Click(manager, "cmdManImport");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  // The zero is added as a QChar because inside the literal it would end the string there and drop
  // "<Ending here".
  EXPECT_EQ(boxes_.shown()[0].text, "Is the follwing text a valid record\r\rStarting here>" +
                                        Utf8(cards[2].text) + QChar(0) + "<Ending here");
  EXPECT_TRUE(Control<QPlainTextEdit>(manager, "txtFileContents")
                  ->toPlainText()
                  .contains(Utf8(cards[1].text)));
}

// The last row sets a Greek locale against 1251, so Cyrillic titles there prove that the option
// wins.
INSTANTIATE_TEST_SUITE_P(Choices, CyrillicCardfileInTheWindows,
                         ::testing::Values(ChoiceCase{"RussianLocale", "ru_RU.UTF-8", nullptr},
                                           ChoiceCase{"BulgarianLocale", "bg_BG", nullptr},
                                           ChoiceCase{"CodePageOption", "C.UTF-8", "1251"},
                                           ChoiceCase{"OptionOverLocale", "el_GR.UTF-8", "1251"}),
                         RowName());

}  // namespace
}  // namespace windows::testing
