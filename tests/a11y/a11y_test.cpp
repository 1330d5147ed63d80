// What a screen reader user and a keyboard user meet in the real pandrel-import: the program on
// Xvfb with openbox, with a D-Bus session and an accessibility bus of its own, driven through
// AT-SPI alone by screen_reader_road.py; and the same road by keys alone through XTest.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "cardfile_builder.h"
#include "import_manager_screen.h"
#include "program_folders.h"
#include "screen_reader_road.h"
#include "table_rows.h"
#include "x_session.h"

namespace pandrel::screen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using pandrel::testing::Example;
using pandrel::testing::MissingForTheRoad;
using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

constexpr char kFileOpenTitle[] = "Select *.crd File to Import";
constexpr char kManagerTitle[] = "Pandrel Import Manager";
constexpr char kSaveAsTitle[] = "Save As";

std::string ReadLog(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class AccessibilityTier : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<XSession>();
    testing::RequireOrSkip(session_->error().empty() ? "" : "no X server: " + session_->error());
    if (IsSkipped() || HasFatalFailure()) return;
    testing::WriteRoadCardfiles(cards());
  }

  fs::path home() const { return folders_.home(); }
  fs::path cards() const { return folders_.cards(); }
  fs::path log() const { return folders_.log(); }
  const XSession& x() const { return *session_; }

  std::vector<std::string> Environment() const {
    std::vector<std::string> env = folders_.XEnvironment();
    const std::vector<std::string> accessibility = testing::AccessibilityOn();
    env.insert(env.end(), accessibility.begin(), accessibility.end());
    return env;
  }

  testing::ProgramFolders folders_;
  std::unique_ptr<XSession> session_;
};

struct Road {
  const char* name;
  std::vector<std::string> arguments;
  const char* saved;  // the file the road saves, or empty
};

class ScreenReaderRoad : public AccessibilityTier, public ::testing::WithParamInterface<Road> {};

TEST_P(ScreenReaderRoad, IsDrivenThroughAtSpiAloneAndToldItsOutcome) {
  testing::RequireOrSkip(MissingForTheRoad());
  if (IsSkipped() || HasFatalFailure()) return;
  Child road = x().Start(testing::RoadCommand(PANDREL_IMPORT_PATH, cards(), GetParam().arguments),
                         Environment(), cards(), log());
  const std::optional<int> status = road.WaitStatus(100s);
  ASSERT_TRUE(status.has_value()) << "the road did not end\n" << ReadLog(log());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << ReadLog(log());
  if (*GetParam().saved != '\0') testing::ExpectRoadSaved(home(), GetParam().saved, ReadLog(log()));
}

INSTANTIATE_TEST_SUITE_P(Roads, ScreenReaderRoad,
                         ::testing::Values(Road{"import_save_back_and_a_folder",
                                                {"success",
                                                 std::to_string(Example("addresses.crd").cards)},
                                                "saved.pandrel"},
                                           Road{"a_failed_import", {"failure"}, ""}),
                         RowName());

// Import, Tab to Save as, Space, a name, save; then Back by its key: no mouse at all. Each window
// takes the keys once it has the focus, which it gets without a click.
TEST_F(AccessibilityTier, KeyboardAloneImportsSavesAndGoesBack) {
  Child program = x().Start({PANDREL_IMPORT_PATH}, Environment(), cards(), log());
  ASSERT_TRUE(x().WaitForWindow(kFileOpenTitle)) << ReadLog(log());
  ASSERT_TRUE(x().WaitForFocus(kFileOpenTitle)) << ReadLog(log());
  // The folders have the focus; Tab, Tab to the Cardfiles, Down selects the first, Tab to
  // Select, and Enter presses it.
  x().Key("Tab");
  x().Key("Tab");
  x().Key("Down");
  x().Key("Tab");
  x().Key("Return");
  std::optional<Window> manager = x().WaitForWindow(kManagerTitle);
  ASSERT_TRUE(manager) << ReadLog(log());
  ASSERT_TRUE(x().WaitForFocus(kManagerTitle)) << ReadLog(log());
  x().Key("space");  // Import has the focus
  ASSERT_TRUE(WaitUntilImported(x(), *manager)) << "no end of the import\n" << ReadLog(log());
  // The titles, then Save as (Tab passes Manual Import by under the logo); it blinks, and
  // Space on it saves.
  x().Key("Tab");
  x().Key("Tab");
  // What is tested: Space still reaches Save as once its blink has ticked a time or two with the
  // focus on it.
  std::this_thread::sleep_for(1200ms);
  x().Key("space");
  ASSERT_TRUE(x().WaitForWindow(kSaveAsTitle)) << "Space on Save as opens Save As";
  ASSERT_TRUE(x().WaitForFocus(kSaveAsTitle));
  // The directory list, the drive list, the name.
  x().Key("Tab");
  x().Key("Tab");
  x().Key("ctrl+a");
  x().Type("keyboard.pandrel");
  x().Key("Tab");
  x().Key("space");  // Okay
  EXPECT_TRUE(x().WaitUntilGone(kSaveAsTitle));
  ASSERT_TRUE(x().WaitForWindow(kFileOpenTitle));
  ASSERT_TRUE(x().WaitForFocus(kFileOpenTitle));
  testing::ExpectRoadSaved(home(), "keyboard.pandrel", ReadLog(log()));

  // Select again, import, and Back by Alt+B: the import is thrown away, nothing saved.
  x().Key("Return");  // Select keeps the focus
  manager = x().WaitForWindow(kManagerTitle);
  ASSERT_TRUE(manager);
  ASSERT_TRUE(x().WaitForFocus(kManagerTitle));
  x().Key("space");
  ASSERT_TRUE(WaitUntilImported(x(), *manager)) << "no end of the import\n" << ReadLog(log());
  EXPECT_TRUE(fs::exists(home() / "pandrel.tmp"));
  x().Key("alt+b");
  EXPECT_TRUE(x().WaitUntilGone(kManagerTitle)) << "Alt+B goes back";
  EXPECT_TRUE(x().WaitForWindow(kFileOpenTitle));
  EXPECT_FALSE(fs::exists(home() / "pandrel.tmp"));
}

}  // namespace
}  // namespace pandrel::screen
