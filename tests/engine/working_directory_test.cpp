// The working-directory rule over an injected table, and the Linux platform table.

#include "pandrel/working_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "environment_variables.h"

namespace pandrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Every test here changes the process's current directory; it is put back afterwards.
class WorkingDirectory : public ::testing::Test {
 protected:
  ~WorkingDirectory() override { fs::current_path(saved_); }
  const fs::path saved_ = fs::current_path();
};

struct RuleCase {
  const char* name;
  std::vector<std::string> folders;  // created in the test's folder
  std::vector<std::string> files;
  std::vector<std::string> candidates;
  std::string expected;  // "fallback" for the table's fallback
};
void PrintTo(const RuleCase& row, std::ostream* out) {
  *out << row.name;
}

class Rule : public WorkingDirectory, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(Rule, MakesTheFirstCandidateFoundTheCurrentDirectory) {
  const TempFolder root;
  fs::create_directory(root.path() / "fallback");
  for (const auto& folder : GetParam().folders) fs::create_directory(root.path() / folder);
  for (const auto& file : GetParam().files) root.Write(file, "");
  WorkingDirectoryTable table;
  for (const auto& candidate : GetParam().candidates)
    table.candidates.push_back(root.path() / candidate);
  table.fallback = root.path() / "fallback";

  const fs::path expected = root.path() / GetParam().expected;
  EXPECT_EQ(ApplyWorkingDirectoryRule(table), expected);
  EXPECT_EQ(fs::current_path(), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Rule,
    ::testing::Values(
        RuleCase{"FirstFound", {"Pandrel", "home"}, {}, {"Pandrel", "home"}, "Pandrel"},
        RuleCase{"SecondWhenFirstMissing", {"home"}, {}, {"Pandrel", "home"}, "home"},
        RuleCase{"FallbackWhenNone", {}, {}, {"Pandrel", "home"}, "fallback"},
        // A plain file passes the lookup, the change of directory fails: the fallback, not the
        // second candidate.
        RuleCase{"PlainFileFirst", {"home"}, {"Pandrel"}, {"Pandrel", "home"}, "fallback"},
        // The found name is compared with the candidate's last component in any letter case.
        RuleCase{"AnyLetterCase", {"pAnDrEl"}, {}, {"pAnDrEl", "home"}, "pAnDrEl"},
        RuleCase{"TrailingSeparator", {"home"}, {}, {"Pandrel", "home/"}, "home"}),
    [](const auto& row) { return std::string(row.param.name); });

struct PlatformCase {
  const char* name;
  const char* xdg_data_home;
  std::vector<fs::path> candidates;
};
void PrintTo(const PlatformCase& row, std::ostream* out) {
  *out << row.name;
}

class PlatformTable : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformTable, IsTheDataFolderThenHomeThenTheTemporaryFolder) {
  testing::EnvironmentVariables environment;
  environment.Set("HOME", "/home/card");
  environment.Set("XDG_DATA_HOME", GetParam().xdg_data_home);
  const WorkingDirectoryTable table = PlatformWorkingDirectoryTable();
  EXPECT_EQ(table.candidates, GetParam().candidates);
  EXPECT_EQ(table.fallback, fs::temp_directory_path());
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlatformTable,
    ::testing::Values(
        PlatformCase{"XdgDataHome", "/data", {"/data/Pandrel", "/home/card"}},
        PlatformCase{"Default", nullptr, {"/home/card/.local/share/Pandrel", "/home/card"}},
        // The XDG rules ignore a relative value.
        PlatformCase{"RelativeIgnored", "data", {"/home/card/.local/share/Pandrel", "/home/card"}}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace pandrel
