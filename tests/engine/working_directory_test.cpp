// The working-directory rule over an injected table, and the Linux platform table.

#include "pandrel/working_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "environment_variables.h"
#include "fault_fixtures.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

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
        // Names are looked up as spelled: a folder whose name differs only in letter case is
        // another folder, and the next candidate is taken.
        RuleCase{"OtherLetterCase", {"pAnDrEl", "home"}, {}, {"Pandrel", "home"}, "home"},
        RuleCase{"TrailingSeparator", {"home"}, {}, {"Pandrel", "home/"}, "home"}),
    RowName());

struct PlatformCase {
  const char* name;
  const char* xdg_data_home;
  std::vector<fs::path> candidates;
};

class PlatformTable : public ::testing::TestWithParam<PlatformCase> {};

TEST_P(PlatformTable, IsTheDataFolderThenHomeThenAPrivateFolder) {
  testing::EnvironmentVariables environment;
  environment.Set("HOME", "/home/card");
  environment.Set("XDG_DATA_HOME", GetParam().xdg_data_home);
  environment.Set("XDG_RUNTIME_DIR", nullptr);
  const WorkingDirectoryTable table = PlatformWorkingDirectoryTable();
  EXPECT_EQ(table.candidates, GetParam().candidates);
  EXPECT_EQ(table.fallback, fs::path());
  EXPECT_NE(table.private_fallback, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PlatformTable,
    ::testing::Values(
        PlatformCase{"XdgDataHome", "/data", {"/data/Pandrel", "/home/card"}},
        PlatformCase{"Default", nullptr, {"/home/card/.local/share/Pandrel", "/home/card"}},
        // The XDG rules ignore a relative value.
        PlatformCase{"RelativeIgnored", "data", {"/home/card/.local/share/Pandrel", "/home/card"}}),
    RowName());

// The runtime folder is trusted with the scratch file only as its rules describe it; otherwise the
// fallback is a private folder, never the temporary folder that every user shares.
TEST(PlatformTableFallback, IsTheRuntimeFolderOnlyWhereItIsTheUsersAlone) {
  const TempFolder root;
  const fs::path own = root.path() / "own";
  const fs::path open = root.path() / "open";
  fs::create_directory(own);
  fs::create_directory(open);
  fs::permissions(own, fs::perms::owner_all, fs::perm_options::replace);
  fs::permissions(open, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all,
                  fs::perm_options::replace);
  fs::create_directory_symlink(own, root.path() / "link");
  struct Row {
    const char* name;
    std::optional<fs::path> runtime;
    fs::path fallback;  // empty: the private folder
  };
  const Row rows[] = {
      {"own", own, own},
      {"open_to_others", open, {}},
      {"a_link", root.path() / "link", {}},
      {"missing", root.path() / "missing", {}},
      {"relative", fs::path("own"), {}},
      {"unset", std::nullopt, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    testing::EnvironmentVariables environment;
    environment.Set("XDG_RUNTIME_DIR", row.runtime ? row.runtime->c_str() : nullptr);
    const WorkingDirectoryTable table = PlatformWorkingDirectoryTable();
    EXPECT_EQ(table.fallback, row.fallback);
    EXPECT_EQ(table.private_fallback != nullptr, row.fallback.empty());
  }
}

TEST_F(WorkingDirectory, ThePrivateFallbackIsMadeOnceForTheUserAloneAndGoesWhenEmpty) {
  const TempFolder root;
  WorkingDirectoryTable table;
  table.candidates = {root.path() / "Pandrel", root.path() / "home"};
  table.private_fallback = std::make_shared<PrivateFolder>();

  const fs::path first = ApplyWorkingDirectoryRule(table);
  EXPECT_EQ(first.parent_path(), fs::temp_directory_path());
  EXPECT_TRUE(first.filename().string().starts_with("pandrel-")) << first;
  struct stat status {};
  ASSERT_EQ(::lstat(first.c_str(), &status), 0);
  EXPECT_TRUE(S_ISDIR(status.st_mode));
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  EXPECT_EQ(status.st_uid, ::geteuid());
  EXPECT_EQ(ApplyWorkingDirectoryRule(table), first);  // one folder for the whole run

  // A second program's folder is another one.
  WorkingDirectoryTable other = table;
  other.private_fallback = std::make_shared<PrivateFolder>();
  const fs::path second = ApplyWorkingDirectoryRule(other);
  EXPECT_NE(second, first);

  std::ofstream(second / "pandrel.tmp") << "left over";
  fs::current_path(saved_);
  table = {};
  other = {};
  EXPECT_FALSE(fs::exists(first));
  // A scratch file that could not be deleted is not deleted with its folder either.
  EXPECT_TRUE(fs::exists(second / "pandrel.tmp"));
  fs::remove_all(second);
}

// A read-only folder takes no scratch file (as root only a read-only mount makes it so).
TEST_F(WorkingDirectory, AFolderWithoutRoomForFilesIsPassedOver) {
  const TempFolder root;
  const fs::path data = root.path() / "Pandrel";
  fs::create_directory(data);
  fs::create_directory(root.path() / "home");
  fs::create_directory(root.path() / "fallback");
  const testing::ReadOnlyMount read_only(data);
  if (!read_only.bound()) GTEST_SKIP() << "cannot mount a read-only folder: " << read_only.error();
  ASSERT_TRUE(read_only.read_only()) << read_only.error();
  const WorkingDirectoryTable table{{data, root.path() / "home"}, root.path() / "fallback"};
  EXPECT_EQ(ApplyWorkingDirectoryRule(table), root.path() / "home");
}

}  // namespace
}  // namespace pandrel
