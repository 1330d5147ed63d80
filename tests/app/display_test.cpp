// The real pandrel-import against the displays it is given: one that is set but cannot be
// reached ends it with one line naming that display and exit status 1, before any window; and
// Qt's own command-line options reach Qt instead of being refused as the program's.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "table_rows.h"
#include "x_session.h"

#ifndef PANDREL_IMPORT_PATH
#error "PANDREL_IMPORT_PATH must name the built pandrel-import binary"
#endif

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;

struct UnreachableCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<std::string> env;    // besides a runtime folder of the test's own
  std::vector<std::string> named;  // what the one line must name
};

class UnreachableDisplay : public ::testing::TestWithParam<UnreachableCase> {};

TEST_P(UnreachableDisplay, EndsWithOneLineNamingItAndStatus1) {
  const UnreachableCase& row = GetParam();
  const TempFolder folder;
  const fs::path log = folder.path() / "program.log";
  std::vector<std::string> argv{PANDREL_IMPORT_PATH};
  argv.insert(argv.end(), row.args.begin(), row.args.end());
  // Nothing of the test's own session may answer in its place.
  std::vector<std::string> env{"DISPLAY",
                               "WAYLAND_DISPLAY",
                               "WAYLAND_SOCKET",
                               "QT_QPA_PLATFORM",
                               "XDG_RUNTIME_DIR=" + folder.path().string(),
                               "HOME=" + folder.path().string()};
  env.insert(env.end(), row.env.begin(), row.env.end());
  screen::Child program(argv, env, folder.path(), -1, false, log);
  const std::optional<int> status = program.WaitStatus(screen::kPatience);
  ASSERT_TRUE(status.has_value()) << "still running after a minute\n" << ReadFile(log);
  const std::string said = ReadFile(log);
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "wait status " << *status << "\n"
                                                               << said;
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line:\n" << said;
  EXPECT_TRUE(said.starts_with("pandrel-import: ")) << said;
  for (const std::string& name : row.named) EXPECT_NE(said.find(name), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, UnreachableDisplay,
    ::testing::Values(
        UnreachableCase{"x_display_without_a_server", {}, {"DISPLAY=:1999"}, {":1999"}},
        UnreachableCase{"wayland_display_gone",
                        {},
                        {"WAYLAND_DISPLAY=wayland-gone"},
                        {"wayland-gone", "Wayland"}},
        UnreachableCase{"both_gone",
                        {},
                        {"DISPLAY=:1999", "WAYLAND_DISPLAY=wayland-gone"},
                        {":1999", "wayland-gone"}},
        UnreachableCase{"display_option_without_a_server", {"-display", ":1998"}, {}, {":1998"}},
        UnreachableCase{"x_platform_asked_without_display", {"-platform", "xcb"}, {}, {"DISPLAY"}},
        UnreachableCase{"wayland_platform_asked_with_it_gone",
                        {},
                        {"QT_QPA_PLATFORM=wayland", "WAYLAND_DISPLAY=wayland-gone"},
                        {"wayland-gone"}},
        UnreachableCase{"no_display_at_all", {}, {}, {"no display"}}),
    RowName());

struct QtOptionCase {
  const char* name;
  std::vector<std::string> args;  // "DISPLAY" stands for the test's X display
};

class QtOptions : public ::testing::TestWithParam<QtOptionCase> {};

TEST_P(QtOptions, ReachQtAndTheFileSelectionOpens) {
  const screen::XSession x;
  if (!x.error().empty()) {
    // A machine without a display server may skip; CI, which has scripts/setup's, may not.
    if (std::getenv("CI") != nullptr) FAIL() << "no X server: " << x.error();
    GTEST_SKIP() << "no X server: " << x.error();
  }
  const TempFolder folder;
  const fs::path log = folder.path() / "program.log";
  std::vector<std::string> argv{PANDREL_IMPORT_PATH};
  for (const std::string& arg : GetParam().args)
    argv.push_back(arg == "DISPLAY" ? x.display() : arg);
  // With -display the program must find its X server by the option alone.
  const bool by_option = std::find(argv.begin(), argv.end(), "-display") != argv.end();
  std::vector<std::string> env{"HOME=" + folder.path().string(), "QT_QPA_PLATFORM",
                               "WAYLAND_DISPLAY"};
  if (by_option) env.emplace_back("DISPLAY");
  screen::Child program = x.Start(argv, env, folder.path(), log);
  EXPECT_TRUE(x.WaitForWindow("Select *.crd File to Import").has_value()) << ReadFile(log);
  EXPECT_TRUE(program.Running()) << ReadFile(log);
  const std::string said = ReadFile(log);
  EXPECT_EQ(said.find("Unknown option"), std::string::npos) << said;
  EXPECT_EQ(said.find("invalid style"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Options, QtOptions,
    ::testing::Values(QtOptionCase{"style", {"-style", "windows"}},
                      QtOptionCase{"style_joined", {"-style=windows"}},
                      QtOptionCase{"platform", {"-platform", "xcb"}},
                      QtOptionCase{"platform_two_dashes", {"--platform", "xcb"}},
                      QtOptionCase{"display", {"-display", "DISPLAY"}},
                      QtOptionCase{"reverse_and_a_cardfile", {"-reverse", "none.crd"}}),
    RowName());

}  // namespace
}  // namespace pandrel::testing
