/*
 * Runs OneLineName over a table of names, each row giving the raw bytes and the line expected on a
 * terminal and in a window. One parameterised body makes both calls on the same bytes, so a row
 * shows at once where the two places agree and where they part.
 */
#include "pandrel/escapes.h"

#include <gtest/gtest.h>

#include <string>

#include "table_rows.h"

namespace pandrel::messages {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

struct NameLineCase {
  const char* name;
  // A std::string rather than a C string, so that ZeroByte can carry a zero in its middle; its
  // explicit length 3 keeps "a\0b" from ending after the a.
  std::string bytes;
  std::string on_a_terminal;
  std::string in_a_window;
};

class OneLine : public ::testing::TestWithParam<NameLineCase> {};

// The command and the windows escape a name alike but where a terminal and a text label break a
// line or move the cursor differently.
TEST_P(OneLine, EscapesWhatBreaksTheLineWhereTheNameIsShown) {
  const NameLineCase& row = GetParam();
  EXPECT_EQ(OneLineName(row.bytes, NameLine::Terminal), row.on_a_terminal);
  EXPECT_EQ(OneLineName(row.bytes, NameLine::Window), row.in_a_window);
}

INSTANTIATE_TEST_SUITE_P(
    Names, OneLine,
    ::testing::Values(
        NameLineCase{"Plain", "ADDRESS.CRD", "ADDRESS.CRD", "ADDRESS.CRD"},
        NameLineCase{"Utf8", "caf\xC3\xA9 \xF0\x9F\x83\x8F", "caf\xC3\xA9 \xF0\x9F\x83\x8F",
                     "caf\xC3\xA9 \xF0\x9F\x83\x8F"},
        NameLineCase{"StrayAndCutBytes", "bad\377\376euro\xE2\x82", "bad\\377\\376euro\\342\\202",
                     "bad\\377\\376euro\\342\\202"},
        NameLineCase{"Backslash", "back\\slash", "back\\\\slash", "back\\\\slash"},
        NameLineCase{"LineBreaksAndTab", "a\nb\rc\td", "a\\nb\\rc\\td", "a\\nb\\rc\\td"},
        NameLineCase{"BellAndFormFeed", "\a\f\x1b", "\\a\\f\\033", "\\007\\014\\033"},
        NameLineCase{"Delete", "del\x7F", "del\\177", "del\\177"},
        NameLineCase{"ZeroByte", std::string("a\0b", 3), "a\\000b", "a\\000b"},
        NameLineCase{"C1Control", "c1\xC2\x9B[2J", "c1\\302\\233[2J", "c1\xC2\x9B[2J"},
        NameLineCase{"NextLine", "n\xC2\x85l", "n\\302\\205l", "n\\u0085l"},
        NameLineCase{"LineAndParagraphSeparators", "a\xE2\x80\xA8z\xE2\x80\xA9",
                     "a\xE2\x80\xA8z\xE2\x80\xA9", "a\\u2028z\\u2029"},
        NameLineCase{"EncodedSurrogate", "s\xED\xB2\x80", "s\\355\\262\\200", "s\\355\\262\\200"}),
    RowName());

}  // namespace
}  // namespace pandrel::messages
