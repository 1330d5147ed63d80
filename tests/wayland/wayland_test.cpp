// The real pandrel-import on a Wayland desktop, weston's headless one. Where XWayland runs, the
// windows are X windows: each stands where its design puts it, with the title bar the desktop
// gives X windows. Without it (or with an X display that is gone) they are native Wayland
// windows, which the compositor places.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "program_folders.h"
#include "screen_reader_road.h"
#include "table_rows.h"
#include "wayland_session.h"

#ifndef PANDREL_IMPORT_PATH
#error "PANDREL_IMPORT_PATH must name the built pandrel-import binary"
#endif

namespace pandrel::screen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pandrel::testing::PrintTo;
using pandrel::testing::ReadFile;
using pandrel::testing::RowName;
using pandrel::testing::TempFolder;

constexpr char kFileOpenTitle[] = "Select *.crd File to Import";
constexpr char kManagerTitle[] = "Pandrel Import Manager";
constexpr int kCards = 3;

// The designed top left corner of a window's client area, in pixels.
struct Place {
  int x, y;
};
Place Designed(int left_twips, int top_twips) {
  const Rect rect = TwipsRect(left_twips, top_twips, 15, 15);
  return {rect.x, rect.y};
}

// Where the window's frame may begin, as desktops place X windows: some keep the client area at
// the asked-for place and draw the frame around it (openbox, mutter), weston's XWayland puts the
// frame's corner there. Either way the window is within a frame's thickness of its place.
constexpr int kFrameThickness = 32;

class WaylandTier : public ::testing::Test {
 protected:
  void Start(const WaylandSession& session, const std::vector<std::string>& args,
             const std::vector<std::string>& env = {}) {
    fs::create_directories(home());
    fs::create_directories(cards());
    std::ofstream(cards() / "cards.crd", std::ios::binary) << Cardfile();
    std::vector<std::string> argv{PANDREL_IMPORT_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<std::string> all{"HOME=" + home().string(),
                                 "XDG_DATA_HOME=" + (home() / "data").string(), "QT_QPA_PLATFORM",
                                 "QT_QPA_PLATFORMTHEME"};
    all.insert(all.end(), env.begin(), env.end());
    program_ = session.Start(argv, all, cards(), log());
  }

  static std::string Cardfile() {
    pandrel::testing::CardfileBuilder builder;
    for (int i = 1; i <= kCards; ++i) builder.Card("Card " + std::to_string(i), "text");
    return builder.Build();
  }

  fs::path home() const { return folder_.path() / "home"; }
  fs::path cards() const { return folder_.path() / "cards"; }
  fs::path log() const { return folder_.path() / "program.log"; }
  std::string Log() const { return ReadFile(log()); }

  TempFolder folder_;
  Child program_;
};

void ExpectInItsPlace(const Toplevel& window, Place designed) {
  ASSERT_TRUE(window.opaque.has_value()) << window.title;
  const Rect& shown = *window.opaque;
  EXPECT_TRUE(shown.x >= designed.x - 1 && shown.x <= designed.x + kFrameThickness &&
              shown.y >= designed.y - 1 && shown.y <= designed.y + kFrameThickness)
      << window.title << " shows at " << shown.x << ", " << shown.y << ", designed for "
      << designed.x << ", " << designed.y;
}

// weston's headless backend has no seat: no key or click reaches a window there (and XWayland
// ends on an XTest pointer event without one), so the road is taken from the command line,
// which chooses and selects the Cardfile as the file selection would, and the windows are
// looked at where they stand. A driver that needs no input devices, such as one through AT-SPI,
// runs the rest of the road in WaylandSession::Environment().
TEST_F(WaylandTier, WithXWaylandTheWindowsAreXWindowsInTheirDesignedPlaces) {
  const WaylandSession session(WaylandSession::X::WithXWayland);
  testing::RequireOrSkip(session.error());
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(Start(session, {}));
  const std::optional<Toplevel> file_open = session.WaitForToplevel(kFileOpenTitle);
  ASSERT_TRUE(file_open.has_value()) << Log();
  EXPECT_FALSE(file_open->native) << "the file selection is a native Wayland window";
  ExpectInItsPlace(*file_open, Designed(1350, 1755));
  program_.End();

  ASSERT_NO_FATAL_FAILURE(Start(session, {(cards() / "cards.crd").string()}));
  const std::optional<Toplevel> manager = session.WaitForToplevel(kManagerTitle);
  ASSERT_TRUE(manager.has_value()) << Log();
  EXPECT_FALSE(manager->native);
  ExpectInItsPlace(*manager, Designed(1935, 1650));
  // Whether the file selection, hidden at once, is gone is weston's XWayland's to say: now and
  // then it keeps an empty frame of an X window withdrawn right after it was mapped.
  EXPECT_TRUE(program_.Running()) << Log();
}

struct NativeCase {
  const char* name;
  std::vector<std::string> env;
};

class NativeWayland : public WaylandTier, public ::testing::WithParamInterface<NativeCase> {};

TEST_P(NativeWayland, TheWindowsAreNativeWaylandWindows) {
  const WaylandSession session(WaylandSession::X::Without);
  testing::RequireOrSkip(session.error());
  if (IsSkipped() || HasFatalFailure()) return;
  ASSERT_NO_FATAL_FAILURE(Start(session, {(cards() / "cards.crd").string()}, GetParam().env));
  // Started with a Cardfile: the file selection, and at once the import manager in its place.
  const std::optional<Toplevel> manager = session.WaitForToplevel(kManagerTitle);
  ASSERT_TRUE(manager.has_value()) << Log();
  EXPECT_TRUE(manager->native) << "not a native Wayland window";
  EXPECT_TRUE(session.WaitUntilGone(kFileOpenTitle)) << "the file selection stays shown";
  EXPECT_TRUE(program_.Running()) << Log();
}

INSTANTIATE_TEST_SUITE_P(Displays, NativeWayland,
                         ::testing::Values(NativeCase{"without_x", {}},
                                           NativeCase{"with_an_x_display_that_is_gone",
                                                      {"DISPLAY=:1999"}}),
                         RowName());

// The screen reader's road of the accessibility tier, on weston: every step through AT-SPI
// actions, with a D-Bus session and an accessibility bus of its own. The desktop has no seat, so
// the road synthesises no key (it opens the folder by the folder list's action, and the file list
// must then list that folder's Cardfiles) and expects no window to hold the keyboard focus.
struct WaylandRoad {
  const char* name;
  WaylandSession::X x;
  std::vector<std::string> arguments;
  const char* saved;  // the record file the road saves in the home folder, or empty
};

class ScreenReaderRoadOnWeston : public WaylandTier,
                                 public ::testing::WithParamInterface<WaylandRoad> {};

TEST_P(ScreenReaderRoadOnWeston, IsDrivenThroughAtSpiAloneAndToldItsOutcome) {
  testing::RequireOrSkip(testing::MissingForTheRoad());
  if (IsSkipped() || HasFatalFailure()) return;
  const WaylandSession session(GetParam().x);
  testing::RequireOrSkip(session.error());
  if (IsSkipped() || HasFatalFailure()) return;
  fs::create_directories(home());
  testing::WriteRoadCardfiles(cards());
  std::vector<std::string> arguments{"--seatless"};
  arguments.insert(arguments.end(), GetParam().arguments.begin(), GetParam().arguments.end());
  // The program chooses its platform itself, as on a desktop; its buses are the session's.
  std::vector<std::string> env{"HOME=" + home().string(),
                               "XDG_DATA_HOME=" + (home() / "data").string(),
                               "XDG_CONFIG_HOME=" + (home() / "config").string(),
                               "QT_QPA_PLATFORM",
                               "QT_QPA_PLATFORMTHEME",
                               "QT_SCALE_FACTOR=1"};
  const std::vector<std::string> accessibility = testing::AccessibilityOn();
  env.insert(env.end(), accessibility.begin(), accessibility.end());
  Child road = session.Start(testing::RoadCommand(PANDREL_IMPORT_PATH, cards(), arguments), env,
                             cards(), log());
  // While the road runs, the import manager shows as the kind of window the display decides.
  const std::optional<Toplevel> manager = session.WaitForToplevel(kManagerTitle);
  ASSERT_TRUE(manager.has_value()) << Log();
  EXPECT_EQ(manager->native, GetParam().x == WaylandSession::X::Without) << Log();
  const std::optional<int> status = road.WaitStatus(100s);
  ASSERT_TRUE(status.has_value()) << "the road did not end\n" << Log();
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << Log();
  if (*GetParam().saved != '\0') testing::ExpectRoadSaved(home(), GetParam().saved, Log());
}

const std::string kAddressCards = std::to_string(testing::Example("addresses.crd").cards);

INSTANTIATE_TEST_SUITE_P(
    Displays, ScreenReaderRoadOnWeston,
    ::testing::Values(
        WaylandRoad{"xwayland_import_save_back_and_a_folder",
                    WaylandSession::X::WithXWayland,
                    {"success", kAddressCards},
                    "saved.pandrel"},
        WaylandRoad{"xwayland_a_failed_import", WaylandSession::X::WithXWayland, {"failure"}, ""},
        WaylandRoad{"native_import_save_back_and_a_folder",
                    WaylandSession::X::Without,
                    {"success", kAddressCards},
                    "saved.pandrel"},
        WaylandRoad{"native_a_failed_import", WaylandSession::X::Without, {"failure"}, ""}),
    RowName());

}  // namespace
}  // namespace pandrel::screen
