// Names and titles that hold line breaks, backslashes or bytes that are no UTF-8: each stays on
// its one line of text output, and the JSON report gives back a name's exact bytes.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "cli_harness.h"
#include "crd2pandrel/display.h"
#include "crd2pandrel/json_names.h"
#include "small_cardfiles.h"
#include "table_rows.h"

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;

// "{dir}" stands for the test's folder; in `err` as the terminal shows it.
std::string WithFolder(std::string text, const std::string& folder) {
  // Each pass searches again from the start, so several placeholders in one text are all replaced,
  // and the loop ends when none is left. The folder's own path must not contain "{dir}", or the
  // search would keep finding it.
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) {
    // 5 is the length of "{dir}".
    text.replace(at, 5, folder);
  }
  return text;
}

// The arguments carry real line breaks, as the program receives them. The expected message carries
// the two characters \n in their place, which is why `err` is written with a doubled backslash.
struct MessageCase {
  const char* name;
  std::vector<std::string> args;
  std::string err;
};

class NameInAMessage : public ::testing::TestWithParam<MessageCase> {};

// One folder holds the obstacles of all the rows: an output that exists, a named pipe, and two
// Cardfiles of the same name in different folders.
TEST_P(NameInAMessage, StaysOnTheMessagesLine) {
  const MessageCase& c = GetParam();
  TempFolder folder;
  const std::string cardfile = QuestionCardfile();
  folder.Write("new\nline.crd", cardfile);
  folder.Write("new\nline.pandrel", "precious");
  // Asserted, since without the pipe its row would meet an ordinary missing output and test
  // something else.
  ASSERT_EQ(::mkfifo((folder.path() / "named\npipe").c_str(), 0600), 0);
  // The parent "a\nb" is created along with its subfolders. "o\nut" is the shared output folder,
  // in which both cards.crd files would become the same cards.pandrel.
  for (const char* part : {"a\nb/one", "a\nb/two", "o\nut"}) {
    fs::create_directories(folder.path() / part);
  }
  folder.Write("a\nb/one/cards.crd", cardfile);
  folder.Write("a\nb/two/cards.crd", cardfile);
  std::vector<std::string> args;
  for (const std::string& arg : c.args) args.push_back(WithFolder(arg, folder.path().string()));

  const CommandResult result = RunInProcess(args);

  // This also holds for the row with two Cardfiles, where only the second is refused: one failure
  // is enough for exit code 1.
  EXPECT_EQ(result.exit_code, 1);
  // The folder's path goes through the same escaping as the names, so the comparison holds
  // whatever characters the temporary path has.
  EXPECT_EQ(result.err, WithFolder(c.err, cli::TerminalName(folder.path().string())));
  // Checked after all the rows, whichever output they name: a refused run leaves the existing file
  // as it was.
  EXPECT_EQ(ReadFile(folder.path() / "new\nline.pandrel"), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Messages, NameInAMessage,
    ::testing::Values(
        MessageCase{"output_exists",
                    {"{dir}/new\nline.crd"},
                    "crd2pandrel: {dir}/new\\nline.crd: {dir}/new\\nline.pandrel already exists "
                    "(--force replaces it)\n"},
        MessageCase{"output_is_a_pipe",
                    {"-f", "-o", "{dir}/named\npipe", "{dir}/new\nline.crd"},
                    "crd2pandrel: {dir}/new\\nline.crd: {dir}/named\\npipe is a named pipe, which "
                    "is never replaced\n"},
        MessageCase{"output_is_the_cardfile",
                    {"-f", "-o", "{dir}/new\nline.crd", "{dir}/new\nline.crd"},
                    "crd2pandrel: {dir}/new\\nline.crd: the output {dir}/new\\nline.crd is the "
                    "Cardfile itself\n"},
        MessageCase{"output_in_no_folder",
                    {"-o", "{dir}/no\nfolder/cards.pandrel", "{dir}/new\nline.crd"},
                    "crd2pandrel: {dir}/new\\nline.crd: cannot write {dir}/no\\nfolder/"
                    "cards.pandrel: No such file or directory\n"},
        MessageCase{
            "output_written_before",
            {"-o", "{dir}/o\nut", "{dir}/a\nb/one/cards.crd", "{dir}/a\nb/two/cards.crd"},
            "crd2pandrel: {dir}/a\\nb/two/cards.crd: {dir}/o\\nut/cards.pandrel was written "
            "for an earlier CARDFILE of this run\n"}),
    RowName());

// Printed raw, the first title would show as a second record by Mallory. The second title holds a
// real backslash followed by n; its backslash is doubled in the output, so it cannot be confused
// with an escaped line break.
TEST(DumpedTitle, CannotPassForARecordOfItsOwn) {
  TempFolder folder;
  const fs::path records =
      folder.Write("forged.pandrel", CompleteRecord("Ann\nRecord 2\n  Title: Mallory", "x") +
                                         CompleteRecord("back\\nslash\t", "y"));

  const CommandResult result = RunInProcess({"--dump", records.string()});

  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out,
            "Record 1\n  Title: Ann\\nRecord 2\\n  Title: Mallory\n  Text:  x\n"
            "Record 2\n  Title: back\\\\nslash\\t\n  Text:  y\n");
}

// Lengths 0 to 6 pass through each remainder of a division by 3, and so through each form of
// padding. The last vector has a zero byte, hence its explicit length, and bytes above 0x7F; its
// result uses "/" from the end of the alphabet.
TEST(Base64, EncodesTheStandardVectors) {
  const std::vector<std::pair<std::string, std::string>> vectors = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
      {std::string("\xff\xfe\x00\x80", 4), "//4AgA=="}};
  for (const auto& [bytes, encoded] : vectors) EXPECT_EQ(cli::Base64(bytes), encoded) << bytes;
}

// The consumer's side, written apart from the encoder.
std::string FromBase64(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  // Collects 6 bits per character, and `count` says how many of them are not yet given out. For
  // "Zg==", Z is 25 and g is 32: 25 * 64 + 32 = 1632 with 12 bits, and 1632 >> 4 = 102, the letter
  // f. The 4 bits left over are dropped at the padding.
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    if (c == '=') break;
    // Old bits leave at the top of `bits` and do no harm, since only the byte just above `count`
    // is read. The text may hold only characters of the alphabet before its padding.
    bits = (bits << 6) | static_cast<unsigned>(alphabet.find(c));
    count += 6;
    if (count >= 8) {
      count -= 8;
      bytes += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return bytes;
}

// The bytes FF and FE occur nowhere in valid UTF-8, while C3 A9 is a valid two-byte character, so
// the two files stand for the two kinds of name.
TEST(JsonName, GivesBackTheExactBytesOfANameThatIsNoUtf8) {
  TempFolder folder;
  const fs::path stray = folder.Write("bad\xff\xfe.crd", QuestionCardfile());
  const fs::path plain = folder.Write("caf\xc3\xa9.crd", QuestionCardfile());

  const CommandResult converted = RunInProcess({"--json", stray.string(), plain.string()});
  const CommandResult checked = RunInProcess({"--check", "--json", stray.string(), plain.string()});

  ASSERT_EQ(converted.exit_code, 0) << converted.err;
  const auto lines = JsonLines(converted.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(FromBase64(lines[0]["input_bytes"]), stray.string());
  // The output's name is derived from the input's by its ending alone, so the stray bytes must
  // survive in it as well, both in the report and on the disk.
  EXPECT_EQ(FromBase64(lines[0]["output_bytes"]), (folder.path() / "bad\xff\xfe.pandrel").string());
  EXPECT_TRUE(fs::exists(folder.path() / "bad\xff\xfe.pandrel"));
  // A UTF-8 name is itself, with nothing beside it.
  EXPECT_EQ(lines[1]["input"], plain.string());
  EXPECT_FALSE(lines[1].contains("input_bytes"));
  EXPECT_FALSE(lines[1].contains("output_bytes"));
  const auto diagnoses = JsonLines(checked.out);
  ASSERT_EQ(diagnoses.size(), 2u);
  EXPECT_EQ(FromBase64(diagnoses[0]["input_bytes"]), stray.string());
  EXPECT_FALSE(diagnoses[1].contains("input_bytes"));
}

}  // namespace
}  // namespace pandrel::testing
