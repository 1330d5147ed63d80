/*
 * Takes file names from raw bytes to QString and back, and checks that no byte is lost and that
 * the shown form fits on one line. The table covers ASCII, valid UTF-8, malformed sequences and
 * characters that would break or confuse a line. One further test covers text that was typed and
 * did not come from bytes.
 */
#include "forms/file_names.h"

#include <gtest/gtest.h>

#include <string>

#include "table_rows.h"

namespace forms {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

struct NameCase {
  const char* name;
  std::string bytes;
  QString shown;
};

class FileNames : public ::testing::TestWithParam<NameCase> {};

// Every name comes back as its own bytes, and shows on one line as `ls -b` shows it.
TEST_P(FileNames, KeepEveryByteAndShowOnOneLine) {
  const NameCase& row = GetParam();
  const QString name = NameFromBytes(row.bytes);
  EXPECT_EQ(NameToBytes(name), row.bytes);
  EXPECT_EQ(NativePath(name).native(), row.bytes);
  EXPECT_EQ(NameOfPath(NativePath(name)), name);
  EXPECT_EQ(ShownName(name), row.shown);
}

// Of the malformed rows, one stops after two of the three bytes of a euro sign, and C0 AF is a
// two-byte spelling of the slash. The literal there is split before b, which would otherwise be
// read as another hex digit of the escape.
INSTANTIATE_TEST_SUITE_P(
    Names, FileNames,
    ::testing::Values(
        NameCase{"ascii", "ADDRESS.CRD", QStringLiteral("ADDRESS.CRD")},
        NameCase{"utf8", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x83\x8f.crd",
                 QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x83\x8f.crd")},
        NameCase{"latin1", "caf\351", QStringLiteral("caf\\351")},
        NameCase{"two_bad_bytes", "bad\377\376name.crd", QStringLiteral("bad\\377\\376name.crd")},
        NameCase{"cut_sequence_at_the_end", "euro\xe2\x82", QStringLiteral("euro\\342\\202")},
        NameCase{"overlong_slash",
                 "a\xc0\xaf"
                 "b",
                 QStringLiteral("a\\300\\257b")},
        NameCase{"encoded_surrogate", "s\xed\xb2\x80", QStringLiteral("s\\355\\262\\200")},
        NameCase{"line_break", "new\nline.crd", QStringLiteral("new\\nline.crd")},
        NameCase{"tab_return_escape", "a\tb\rc\x1b", QStringLiteral("a\\tb\\rc\\033")},
        NameCase{"backslash", "back\\slash", QStringLiteral("back\\\\slash")},
        NameCase{"line_separator", "a\xe2\x80\xa8z", QStringLiteral("a\\u2028z")}),
    RowName());

TEST(FileNamesTest, AStraySurrogateTypedByTheUserBecomesAReplacementCharacter) {
  const QString typed = QString(QChar(0xD800)) + QStringLiteral("x");
  // A high surrogate with no low one after it has no UTF-8 form, so EF BF BD, the encoding of
  // U+FFFD, takes its place.
  EXPECT_EQ(NameToBytes(typed), "\xef\xbf\xbdx");
}

}  // namespace
}  // namespace forms
