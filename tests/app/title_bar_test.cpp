// The title bar each window is designed with, as the real pandrel-import asks the X window
// manager for it: the Motif hints' functions and decorations on every window that maps, read
// with xprop on Xvfb with openbox, and what openbox then allows.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cardfile_builder.h"
#include "example_cardfiles.h"
#include "import_manager_screen.h"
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
using namespace std::chrono_literals;

// The bits of _MOTIF_WM_HINTS as every X window manager reads them.
constexpr std::uint32_t kHasFunctions = 1 << 0, kHasDecorations = 1 << 1;
constexpr std::uint32_t kResize = 1 << 1, kMove = 1 << 2, kMinimise = 1 << 3, kMaximise = 1 << 4,
                        kClose = 1 << 5;
constexpr std::uint32_t kDecorResizeHandle = 1 << 2, kDecorTitle = 1 << 3, kDecorMenu = 1 << 4,
                        kDecorMinimise = 1 << 5, kDecorMaximise = 1 << 6;

struct MotifHints {
  std::uint32_t flags = 0, functions = 0, decorations = 0;
};

// "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x3, 0x24, 0x1a, 0x0, 0x0" as its first three numbers.
std::optional<MotifHints> ParseMotifHints(const std::string& said) {
  const std::size_t equals = said.find(" = ");
  MotifHints hints;
  if (equals == std::string::npos ||
      std::sscanf(said.c_str() + equals + 3, "%x, %x, %x", &hints.flags, &hints.functions,
                  &hints.decorations) != 3) {
    return std::nullopt;
  }
  return hints;
}

// Keys that a window takes once it has the focus, and, on the import manager, once its import is
// over.
struct Step {
  const char* window;
  bool after_the_import;
  std::vector<std::string> keys;
};

struct TitleBarCase {
  const char* name;
  const char* cardfile;     // the example the program is started with, or empty
  std::vector<Step> steps;  // from the first window to the one looked at
  const char* title;
  bool control_box;  // the system menu and the close button
  bool sizable;
};

class TitleBar : public ::testing::TestWithParam<TitleBarCase> {};

TEST_P(TitleBar, IsTheOneItsWindowIsDesignedWith) {
  const screen::XSession x;
  if (!x.error().empty()) {
    // A machine without a display server may skip; CI, which has scripts/setup's, may not.
    if (std::getenv("CI") != nullptr) FAIL() << "no X server: " << x.error();
    GTEST_SKIP() << "no X server: " << x.error();
  }
  const TempFolder folder;
  const fs::path log = folder.path() / "program.log";
  std::vector<std::string> argv{PANDREL_IMPORT_PATH};
  if (*GetParam().cardfile != '\0') {
    for (const ExampleCardfile& example : ExampleCardfiles()) {
      if (example.name == std::string(GetParam().cardfile)) {
        std::ofstream(folder.path() / example.name, std::ios::binary) << example.bytes;
      }
    }
    argv.push_back((folder.path() / GetParam().cardfile).string());
  }
  screen::Child program =
      x.Start(argv, {"HOME=" + folder.path().string(), "QT_QPA_PLATFORM=xcb", "WAYLAND_DISPLAY"},
              folder.path(), log);
  for (const Step& step : GetParam().steps) {
    const std::optional<screen::Window> focused = x.Focus(step.window);
    ASSERT_TRUE(focused) << step.window << " does not take the focus\n" << ReadFile(log);
    if (step.after_the_import) {
      ASSERT_TRUE(screen::WaitUntilImported(x, *focused)) << "no end of the import\n"
                                                          << ReadFile(log);
    }
    for (const std::string& key : step.keys) x.Key(key);
  }
  const std::optional<screen::Window> window = x.WaitForWindow(GetParam().title);
  ASSERT_TRUE(window.has_value()) << GetParam().title << " does not show\n" << ReadFile(log);

  const std::string said = x.Run({"xprop", "-id", window->id, "_MOTIF_WM_HINTS"});
  const std::optional<MotifHints> hints = ParseMotifHints(said);
  ASSERT_TRUE(hints.has_value()) << said;
  EXPECT_EQ(hints->flags & (kHasFunctions | kHasDecorations), kHasFunctions | kHasDecorations)
      << "the window manager is told only part of the design: " << said;
  const auto has = [](std::uint32_t bits, std::uint32_t bit) { return (bits & bit) != 0; };
  EXPECT_TRUE(has(hints->functions, kMove)) << said;
  EXPECT_FALSE(has(hints->functions, kMinimise)) << said;
  EXPECT_FALSE(has(hints->functions, kMaximise)) << said;
  EXPECT_EQ(has(hints->functions, kClose), GetParam().control_box) << said;
  EXPECT_EQ(has(hints->functions, kResize), GetParam().sizable) << said;
  EXPECT_TRUE(has(hints->decorations, kDecorTitle)) << said;
  EXPECT_FALSE(has(hints->decorations, kDecorMinimise)) << said;
  EXPECT_FALSE(has(hints->decorations, kDecorMaximise)) << said;
  EXPECT_EQ(has(hints->decorations, kDecorMenu), GetParam().control_box) << said;
  EXPECT_EQ(has(hints->decorations, kDecorResizeHandle), GetParam().sizable) << said;

  // Openbox keeps its own buttons whatever the hints say, but takes a fixed size as it is: a
  // fixed window can be neither resized nor maximised.
  const std::string allowed = x.Run({"xprop", "-id", window->id, "_NET_WM_ALLOWED_ACTIONS"});
  ASSERT_NE(allowed.find("_NET_WM_ACTION_MOVE"), std::string::npos) << allowed;
  if (!GetParam().sizable) {
    EXPECT_EQ(allowed.find("_NET_WM_ACTION_RESIZE"), std::string::npos) << allowed;
    EXPECT_EQ(allowed.find("_NET_WM_ACTION_MAXIMIZE"), std::string::npos) << allowed;
  }
  EXPECT_TRUE(program.Running()) << ReadFile(log);
}

// Import has the focus when the import manager opens; after a good import Tab, Tab reach Save as
// past Manual Import under the logo, and after a failed one Enter answers the message box, and
// the tips open.
INSTANTIATE_TEST_SUITE_P(
    Windows, TitleBar,
    ::testing::Values(
        TitleBarCase{"file_selection", "", {}, "Select *.crd File to Import", true, false},
        TitleBarCase{"import_manager_has_no_control_box",
                     "addresses.crd",
                     {},
                     "Pandrel Import Manager",
                     false,
                     false},
        TitleBarCase{"save_as",
                     "addresses.crd",
                     {{"Pandrel Import Manager", false, {"space"}},
                      {"Pandrel Import Manager", true, {"Tab", "Tab", "space"}}},
                     "Save As",
                     true,
                     false},
        TitleBarCase{
            "manual_import_tips",
            "recipes.crd",
            {{"Pandrel Import Manager", false, {"space"}}, {"Pandrel Import", false, {"Return"}}},
            "Manual Import Tips",
            true,
            false}),
    RowName());

}  // namespace
}  // namespace pandrel::testing
