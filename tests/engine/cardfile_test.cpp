// The Cardfile reading rules: 1-based positions, the end-of-file rule, the signature and the count.

#include "pandrel/cardfile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cardfile_builder.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/file_error.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

using testing::TempFolder;

// Copies the bytes as they are, zeros included, but a bare literal becomes a view that stops at
// its first zero. Headers holding zeros therefore come in as a std::string built with an explicit
// length.
Cardfile FromText(std::string_view text) {
  return Cardfile({text.begin(), text.end()});
}

TEST(CardfileReader, PositionsCountFromOneAndAReadPastTheEndYieldsZeroAndSetsTheEnd) {
  // The view leaves out the literal's terminating zero, so the file has two bytes and position 3
  // is the first one past the end.
  const Cardfile cardfile = FromText("AB");
  CardfileReader reader(cardfile);
  EXPECT_EQ(reader.Read(1), 'A');
  EXPECT_EQ(reader.Read(2), 'B');
  EXPECT_FALSE(reader.AtEnd()) << "reading the last byte is no read past the end";
  EXPECT_EQ(reader.Read(3), 0);
  EXPECT_TRUE(reader.AtEnd());
  EXPECT_EQ(reader.Read(1), 'A');
  EXPECT_TRUE(reader.AtEnd()) << "the end-of-file test stays true";
}

// 70000 is more than 16 bits can hold: a position cut to 16 bits would wrap to 4464 and read an
// 'a' instead of the closing 'z'.
TEST(CardfileReader, ALargeFileIsReadToItsEnd) {
  std::string bytes(70000, 'a');
  bytes.back() = 'z';
  const Cardfile cardfile = FromText(bytes);
  CardfileReader reader(cardfile);
  EXPECT_EQ(reader.Read(70000), 'z');
  EXPECT_FALSE(reader.AtEnd());
}

struct CountCase {
  std::string header;
  std::int64_t count;
};
// GoogleTest finds this overload by the argument's type and shows the count as the parameter's
// value.
void PrintTo(const CountCase& row, std::ostream* out) {
  *out << row.count;
}

class CardCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(CardCount, IsTheSixteenBitLittleEndianNumberAtOffsetThree) {
  EXPECT_EQ(ReadCardCount(FromText(GetParam().header)), GetParam().count);
}

// The low byte comes first: 2C 01 is 44 + 1 * 256 = 300. FF FF must give 65535, not a negative
// number. The last row ends after the low byte, and the absent high byte counts as zero, giving 7.
INSTANTIATE_TEST_SUITE_P(Table, CardCount,
                         ::testing::Values(CountCase{std::string("MGC\x05\x00", 5), 5},
                                           CountCase{std::string("MGC\x00\x01", 5), 256},
                                           CountCase{std::string("MGC\x2C\x01", 5), 300},
                                           CountCase{std::string("MGC\xFF\xFF", 5), 65535},
                                           CountCase{"MGC\x07", 7}));

struct SignatureCase {
  const char* name;
  std::string bytes;
  bool is_cardfile;
};

class Signature : public ::testing::TestWithParam<SignatureCase> {};

// Only equality with Mgc is tested, so a row marked false may be identified as another format or
// as none.
TEST_P(Signature, IsMgcInUpperCaseAtTheStart) {
  const TempFolder folder;
  EXPECT_EQ(IdentifyCardfile(folder.Write("file.crd", GetParam().bytes)) == CardfileFormat::Mgc,
            GetParam().is_cardfile);
}

// The explicit length in ZeroThirdByte keeps its zero; without it the row would hold just "MG" and
// repeat TwoBytes.
INSTANTIATE_TEST_SUITE_P(
    Table, Signature,
    ::testing::Values(SignatureCase{"Cardfile", std::string("MGC\x01\x00", 5), true},
                      SignatureCase{"ExactlyThreeBytes", "MGC", true},
                      SignatureCase{"LowerCase", "mgc\x01", false},
                      SignatureCase{"LeadingSpace", " MGC", false},
                      SignatureCase{"OtherThirdByte", "MGX", false},
                      SignatureCase{"ZeroThirdByte", std::string("MG\0", 3), false},
                      SignatureCase{"TwoBytes", "MG", false}, SignatureCase{"Empty", "", false},
                      SignatureCase{"OtherFormat", std::string("RRG\0\0", 5), false}),
    RowName());

TEST(Signature, AMissingFileThrowsFileErrorNamingIt) {
  const TempFolder folder;
  const auto missing = folder.path() / "gone.crd";
  try {
    IdentifyCardfile(missing);
    // Without this line the test would pass when nothing is thrown, since the checks sit in the
    // handler.
    FAIL() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), missing);
    EXPECT_FALSE(error.reason().empty());
    EXPECT_NE(std::string(error.what()).find(missing.string()), std::string::npos);
  }
}

// POSIX systems can let a folder be opened for reading and refuse only the read itself, so this
// case differs from a missing file.
TEST(CardfileLoad, AFolderThrowsFileErrorNamingIt) {
  const TempFolder folder;
  try {
    Cardfile::Load(folder.path());
    FAIL() << "no FileError";
  } catch (const FileError& error) {
    EXPECT_EQ(error.path(), folder.path());
  }
}

// The size fstat gives is where the reading starts, not where it ends: /proc's files say they
// are empty, as a file that grows says less than it holds by the time it is read.
TEST(CardfileLoad, AFileIsReadToItsEndWhateverSizeItGave) {
  const std::filesystem::path status = "/proc/self/status";
  if (!std::filesystem::exists(status)) GTEST_SKIP() << "no /proc here";
  const Cardfile whole = Cardfile::Load(status);
  // This must be an ASSERT: with fewer than five bytes, begin() + 5 below would run past the end
  // of the buffer.
  ASSERT_GT(whole.bytes().size(), 5u);
  EXPECT_EQ(std::string(whole.bytes().begin(), whole.bytes().begin() + 5), "Name:");
  const Cardfile head = Cardfile::LoadHead(status, 5);
  EXPECT_EQ(std::string(head.bytes().begin(), head.bytes().end()), "Name:")
      << "the limit holds beyond the size";
}

}  // namespace
}  // namespace pandrel
