// The real pandrel-import on an X server with a window manager, driven by the mouse and the
// keyboard as a person would, and checked against what the server shows: each window where its
// twips place it, every step's outcome on screen without a forced repaint, the progress moving
// and Save as blinking.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "cardfile_builder.h"
#include "example_cardfiles.h"
#include "program_folders.h"
#include "x_session.h"

namespace pandrel::screen {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::CardfileBuilder;

// The windows' designed client areas, in twips.
const Rect kFileOpen = TwipsRect(1350, 1755, 4860, 3480);
const Rect kImportManager = TwipsRect(1935, 1650, 6330, 4035);
const Rect kSaveAs = TwipsRect(7965, 1530, 3555, 4740);
const Rect kHelpMan = TwipsRect(7710, 375, 4215, 3405);

// Controls, in twips within their window.
const Rect kFileList = TwipsRect(240, 660, 1935, 2595);
const Rect kSelect = TwipsRect(540, 120, 1095, 375);
const Rect kImport = TwipsRect(1080, 3060, 1095, 375);
const Rect kCancel = TwipsRect(2400, 3060, 1095, 375);
const Rect kSaveButton = TwipsRect(3720, 3060, 1095, 375);
const Rect kManualImport = TwipsRect(4980, 3060, 1155, 375);
const Rect kBack = TwipsRect(240, 2940, 795, 375);
const Rect kTitles = TwipsRect(240, 480, 2115, 2400);
const Rect kRecordDisplay = TwipsRect(2520, 480, 3555, 2415);
const Rect kStatusLine = TwipsRect(300, 3600, 5655, 255);  // both status frames
const Rect kFileName = TwipsRect(60, 360, 2295, 285);
const Rect kOkay = TwipsRect(2580, 300, 795, 375);

constexpr char kFileOpenTitle[] = "Select *.crd File to Import";
constexpr char kManagerTitle[] = "Pandrel Import Manager";
constexpr char kSaveAsTitle[] = "Save As";
constexpr char kKeepTitle[] = "Pandrel";
constexpr char kHelpManTitle[] = "Manual Import Tips";
constexpr std::size_t kRecordSize = 332;

Rect Inside(const Window& window, const Rect& control) {
  return {window.client.x + control.x, window.client.y + control.y, control.width, control.height};
}

struct Point {
  int x, y;
};
// Where no window of the program ever stands, on the 1024 x 768 screen.
constexpr Point kEmptyCorner{1015, 760};
Point Middle(const Rect& rect) {
  return {rect.x + rect.width / 2, rect.y + rect.height / 2};
}

// A picture of one colour: a hidden control over its window's background.
bool IsPlain(const Picture& picture) {
  return std::all_of(picture.pixels.begin(), picture.pixels.end(),
                     [&picture](std::uint32_t pixel) { return pixel == picture.pixels.front(); });
}

std::string Describe(const Rect& rect) {
  return std::to_string(rect.width) + "x" + std::to_string(rect.height) + " at " +
         std::to_string(rect.x) + "," + std::to_string(rect.y);
}

// The example Cardfiles of the README: addresses.crd reads whole, recipes.crd's first text is
// too long for the automatic import, and its manual import asks about Toast's short text.
std::string Example(std::string_view name) {
  for (const testing::ExampleCardfile& example : testing::ExampleCardfiles()) {
    if (example.name == name) return example.bytes;
  }
  throw std::runtime_error("no example Cardfile " + std::string(name));
}

std::string Addresses() {
  return Example("addresses.crd");
}

std::string Recipes() {
  return Example("recipes.crd");
}

class ScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    session_ = std::make_unique<XSession>();
    testing::RequireOrSkip(session_->error().empty() ? "" : "no X server: " + session_->error());
  }

  void TearDown() override {
    program_.End();
    if (HasFailure() && session_ && session_->error().empty()) {
      // What the screen showed at the failure, beside the build's other results.
      session_->Grab().SaveAsPpm(fs::path(PANDREL_SCREEN_FAILURES) / (CurrentTestName() + ".ppm"));
    }
  }

  static std::string CurrentTestName() {
    return ::testing::UnitTest::GetInstance()->current_test_info()->name();
  }

  fs::path home() const { return folders_.home(); }
  fs::path cards() const { return folders_.cards(); }
  const XSession& x() const { return *session_; }

  // Starts the program in the Cardfiles' folder, with a home of its own, and waits for the file
  // selection window.
  // Given a Cardfile, as the command line names one, it waits for the import manager instead. A
  // program that runs already is ended first.
  Window StartProgram(const std::string& cardfile = {}) {
    program_.End();
    std::vector<std::string> argv{PANDREL_IMPORT_PATH};
    if (!cardfile.empty()) argv.push_back(cardfile);
    program_ = x().Start(argv, folders_.XEnvironment(), cards());
    return cardfile.empty() ? Expect(kFileOpenTitle, kFileOpen)
                            : Expect(kManagerTitle, kImportManager);
  }

  // The window titled `title`, once it shows, placed and sized as `client` says.
  Window Expect(const std::string& title, const Rect& client) {
    const std::optional<Window> window = x().WaitForWindow(title);
    if (!window) {
      ADD_FAILURE() << "\"" << title << "\" did not show";
      return {};
    }
    EXPECT_EQ(Describe(window->client), Describe(client)) << "\"" << title << "\"";
    return *window;
  }

  // The first Cardfile listed, chosen with a click on its line and Select.
  Window SelectCardfile(const Window& file_open) {
    const Rect list = Inside(file_open, kFileList);
    x().Click(list.x + 20, list.y + 8);
    Click(file_open, kSelect);
    return Expect(kManagerTitle, kImportManager);
  }

  void Click(const Window& window, const Rect& control) const {
    const Point middle = Middle(Inside(window, control));
    x().Click(middle.x, middle.y);
  }

  // After `step`, the screen shows what a forced repaint of every window shows, once nothing
  // moves any more but the parts that change by themselves.
  void ExpectScreenTrue(const std::string& step, const std::vector<Rect>& moving = {}) {
    // Off the button just clicked, which the pointer would otherwise shade as it hovers, at
    // whatever moment the program comes to learn of it: a slow one (under the sanitizers, or a
    // busy machine) learns of it between the two pictures compared.
    x().MovePointer(kEmptyCorner.x, kEmptyCorner.y);
    const Picture shown = x().StillScreen(moving);
    x().ForceRepaint();
    const Picture repainted = x().StillScreen(moving);
    const int differing = shown.DifferingPixels(repainted);
    if (differing == 0) return;
    const fs::path stem = fs::path(PANDREL_SCREEN_FAILURES) / (CurrentTestName() + "-" + step);
    shown.SaveAsPpm(stem.string() + "-shown.ppm");
    repainted.SaveAsPpm(stem.string() + "-repainted.ppm");
    ADD_FAILURE() << "after " << step << ", " << differing
                  << " pixels changed when the windows were repainted (both pictures in "
                  << PANDREL_SCREEN_FAILURES << ")";
  }

  void ExpectGone(const std::string& title, const std::string& step) {
    EXPECT_TRUE(x().WaitUntilGone(title)) << "\"" << title << "\" still shows after " << step;
  }

  void ExpectFocus(const std::string& title) {
    EXPECT_TRUE(x().WaitForFocus(title)) << "the focus is on \"" << x().FocusedTitle() << "\"";
  }

  // Save as, a name typed over the default one, and Okay; back in the file selection. A Cardfile
  // that holds what the records cannot is `offered` to be kept whole, which Enter (Yes) does.
  void SaveAs(const Window& manager, const std::string& name, bool offered = false) {
    // The button blinks: a person clicks it while it shows, and again if the click was lost.
    const Rect button = Inside(manager, kSaveButton);
    for (int attempt = 0; attempt < 4 && !x().FindWindow(kSaveAsTitle); ++attempt) {
      x().WaitForScreen([&button](const Picture& screen) { return !IsPlain(screen.Cut(button)); });
      const Point middle = Middle(button);
      x().Click(middle.x, middle.y);
      x().WaitForWindow(kSaveAsTitle, 10s);
    }
    const Window save_as = Expect(kSaveAsTitle, kSaveAs);
    ExpectScreenTrue("Save as");
    Click(save_as, kFileName);
    x().Key("ctrl+a");
    x().Type(name);
    Click(save_as, kOkay);
    if (offered) {
      ASSERT_TRUE(x().WaitForWindow(kKeepTitle)) << "no offer to keep the whole cards";
      ExpectFocus(kKeepTitle);
      ExpectScreenTrue("the offer to keep the whole cards");
      x().Key("Return");
      ExpectGone(kKeepTitle, "Yes");
    }
    ExpectGone(kSaveAsTitle, "Okay");
    ExpectGone(kManagerTitle, "Okay");
    Expect(kFileOpenTitle, kFileOpen);
    ExpectScreenTrue("Okay");
  }

  std::vector<Rect> Blinking(const Window& manager) const { return {Inside(manager, kSaveButton)}; }

 private:
  std::unique_ptr<XSession> session_;
  testing::ProgramFolders folders_;
  Child program_;
};

TEST_F(ScreenTest, AnAutomaticImportShowsItsOutcomeAndIsSaved) {
  std::ofstream(cards() / "addresses.crd", std::ios::binary) << Addresses();
  const Window file_open = StartProgram();
  ExpectScreenTrue("the start");

  const Window manager = SelectCardfile(file_open);
  ExpectGone(kFileOpenTitle, "Select");
  ExpectScreenTrue("Select");
  const Picture before = x().Grab().Cut(Inside(manager, kTitles));

  Click(manager, kImport);
  ExpectScreenTrue("Import", Blinking(manager));
  const Picture titles = x().Grab().Cut(Inside(manager, kTitles));
  EXPECT_NE(titles, before) << "no titles on screen";

  // Imported again after Cancel, the same titles come on screen again.
  Click(manager, kCancel);
  ExpectScreenTrue("Cancel");
  EXPECT_EQ(x().Grab().Cut(Inside(manager, kTitles)), before) << "the titles stay after Cancel";
  Click(manager, kImport);
  ExpectScreenTrue("Import after Cancel", Blinking(manager));
  EXPECT_EQ(x().Grab().Cut(Inside(manager, kTitles)), titles) << "no titles after Cancel";

  SaveAs(manager, "addresses.pandrel");
  EXPECT_EQ(fs::file_size(home() / "addresses.pandrel"), 3 * kRecordSize);
}

// Names as files copied from old media and careless scripts have them: Latin-1 bytes and a line
// break. Each is listed, selected and imported as any other, and named on the command line too.
TEST_F(ScreenTest, NamesThatAreNotUtf8OrHoldALineBreakAreListedAndImport) {
  // Told apart by their numbers of cards, once saved.
  const auto cardfile = [](int cards) {
    CardfileBuilder builder;
    for (int card = 1; card <= cards; ++card) builder.Card("Card " + std::to_string(card), "text");
    return builder.Build();
  };
  std::ofstream(cards() / "bad\377name.crd", std::ios::binary) << cardfile(2);
  std::ofstream(cards() / "new\nline.crd", std::ios::binary) << cardfile(3);
  fs::create_directory(cards() / "caf\351");
  std::ofstream(cards() / "caf\351" / "inner.crd", std::ios::binary) << cardfile(1);

  Window file_open = StartProgram();
  ExpectScreenTrue("the start");
  Window manager = SelectCardfile(file_open);  // the first line: bad\377name.crd
  Click(manager, kImport);
  ExpectScreenTrue("Import of the Latin-1 name", Blinking(manager));
  SaveAs(manager, "latin1.pandrel");
  EXPECT_EQ(fs::file_size(home() / "latin1.pandrel"), 2 * kRecordSize);

  // The second line, new\nline.crd, one line below: a line break takes no line of its own.
  file_open = Expect(kFileOpenTitle, kFileOpen);
  const Rect list = Inside(file_open, kFileList);
  x().Click(list.x + 20, list.y + 8);
  x().Key("Down");
  Click(file_open, kSelect);
  manager = Expect(kManagerTitle, kImportManager);
  ExpectScreenTrue("Select of the name with a line break");
  Click(manager, kImport);
  ExpectScreenTrue("Import of the name with a line break", Blinking(manager));
  SaveAs(manager, "line.pandrel");
  EXPECT_EQ(fs::file_size(home() / "line.pandrel"), 3 * kRecordSize);

  // A Latin-1 folder, as the command line names a file in it.
  manager = StartProgram((cards() / "caf\351" / "inner.crd").string());
  Click(manager, kImport);
  ExpectScreenTrue("Import from the Latin-1 folder", Blinking(manager));
  SaveAs(manager, "folder.pandrel");
  EXPECT_EQ(fs::file_size(home() / "folder.pandrel"), 1 * kRecordSize);
}

TEST_F(ScreenTest, AFailedImportLeadsThroughTheManualImportToSaveAs) {
  std::ofstream(cards() / "recipes.crd", std::ios::binary) << Recipes();
  const Window manager = SelectCardfile(StartProgram());

  Click(manager, kImport);
  ASSERT_TRUE(x().WaitForWindow("Pandrel Import")) << "no long-record message";
  ExpectFocus("Pandrel Import");
  ExpectScreenTrue("the long-record message");
  x().Key("Return");
  ExpectGone("Pandrel Import", "OK");
  Expect(kHelpManTitle, kHelpMan);
  ExpectScreenTrue("the tips window");

  Click(manager, kCancel);
  ExpectScreenTrue("Cancel");

  Click(manager, kManualImport);
  const std::string question = "Pandrel Manual Import: byte  " + std::to_string(485);
  ASSERT_TRUE(x().WaitForWindow(question)) << "no question about Toast's text";
  ExpectFocus(question);
  ExpectScreenTrue("the question");
  x().Key("y");
  ExpectGone(question, "Yes");
  ExpectGone(kHelpManTitle, "the manual import");
  // The manual import's narrower record display makes the window narrower: 6270 twips with its
  // frame.
  const std::optional<Window> narrower = x().WaitForWindow(kManagerTitle);
  ASSERT_TRUE(narrower);
  EXPECT_EQ(narrower->outer.width, 6270 / 15);
  ExpectScreenTrue("the manual import", Blinking(*narrower));

  SaveAs(*narrower, "recipes.pandrel", true);
  EXPECT_EQ(fs::file_size(home() / "recipes.pandrel"), 3 * kRecordSize);
  // Pancakes' text, 310 characters of which the record holds 300, kept whole beside it, its
  // four CR LF line breaks made LF.
  EXPECT_EQ(fs::file_size(home() / "recipes cards" / "001 Pancakes.txt"), 310u - 4);
}

TEST_F(ScreenTest, SaveAsBlinksEveryHalfSecondUntilBackLeavesTheImport) {
  std::ofstream(cards() / "addresses.crd", std::ios::binary) << Addresses();
  const Window manager = SelectCardfile(StartProgram());
  Click(manager, kImport);
  x().StillScreen(Blinking(manager));

  // The button's picture, 20 times a second for 2.5 s: two pictures by turns, each about 500 ms.
  // A grab takes the screen at some moment while xwd runs, and on a busy machine xwd takes a
  // good part of a blink: each change is known to lie between the start of the last grab that
  // showed the old picture and the end of the first that showed the new one, and a blink's
  // length is bounded by those.
  struct Change {
    Clock::time_point after, before;
  };
  const Rect button = Inside(manager, kSaveButton);
  std::vector<Picture> seen;
  std::vector<Change> changes;
  auto last_started = Clock::now();
  Picture last = x().Grab().Cut(button);
  seen.push_back(last);
  const auto end = Clock::now() + 2500ms;
  while (Clock::now() < end) {
    std::this_thread::sleep_for(50ms);
    const auto started = Clock::now();
    Picture now = x().Grab().Cut(button);
    const auto ended = Clock::now();
    if (now != last) {
      changes.push_back({last_started, ended});
      if (std::find(seen.begin(), seen.end(), now) == seen.end()) seen.push_back(now);
      last = std::move(now);
    }
    last_started = started;
  }
  EXPECT_EQ(seen.size(), 2u) << "shown and hidden, nothing else";
  ASSERT_GE(changes.size(), 4u);
  // A slow grab can miss a change but never add one: more than 2.5 s / 300 ms of them is a
  // blink too fast, however long the grabs took.
  EXPECT_LE(changes.size(), 8u) << "the button blinked faster than every 300 ms";
  const auto ms = [](Clock::duration duration) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(duration).count();
  };
  for (std::size_t i = 1; i < changes.size(); ++i) {
    const long longest = ms(changes[i].before - changes[i - 1].after);
    const long shortest = ms(changes[i].after - changes[i - 1].before);
    EXPECT_GE(longest, 300) << "change " << i << " came " << shortest << " to " << longest
                            << " ms after the one before";
    EXPECT_LE(shortest, 700) << "change " << i << " came " << shortest << " to " << longest
                             << " ms after the one before";
  }

  Click(manager, kBack);
  ExpectGone(kManagerTitle, "Back");
  Expect(kFileOpenTitle, kFileOpen);
  ExpectScreenTrue("Back");
  EXPECT_FALSE(fs::exists(home() / "pandrel.tmp")) << "Back throws the import away";
}

TEST_F(ScreenTest, TheProgressReachesTheScreenWhileSevenHundredCardsAreImported) {
  // Late in the list a title too wide for it, whose scroll bar makes the lines in view lower.
  CardfileBuilder many;
  for (int card = 1; card <= 700; ++card) {
    const std::string title =
        card == 650 ? "Card 650, a title wider than the list" : "Card " + std::to_string(card);
    many.Card(title, "The text of card " + std::to_string(card));
  }
  std::ofstream(cards() / "many.crd", std::ios::binary) << many.Build();
  const Window manager = SelectCardfile(StartProgram());

  // The status line with the progress bar, and the record display, grabbed as fast as xwd can
  // until the line rests.
  const Rect status = Inside(manager, kStatusLine);
  const Rect display = Inside(manager, kRecordDisplay);
  Click(manager, kImport);
  std::vector<Picture> pictures, blocks;
  std::vector<Clock::time_point> times;
  const auto deadline = Clock::now() + 20s;
  auto last_change = Clock::now();
  while (Clock::now() < deadline && Clock::now() - last_change < 600ms) {
    const Picture screen = x().Grab();
    Picture now = screen.Cut(status);
    if (pictures.empty() || now != pictures.back()) {
      last_change = Clock::now();
      pictures.push_back(std::move(now));
      times.push_back(last_change);
    }
    Picture block = screen.Cut(display);
    if (blocks.empty() || block != blocks.back()) blocks.push_back(std::move(block));
  }
  // A 700-card import gives 1,400 pulses, more than a second: the line moves all through it, and
  // the record display shows one card's block after the other.
  EXPECT_GE(blocks.size(), 5u) << "the record display hardly changed";
  ASSERT_GE(pictures.size(), 10u) << "the status line hardly moved";
  for (std::size_t i = 1; i + 1 < times.size(); ++i) {
    EXPECT_LT(
        std::chrono::duration_cast<std::chrono::milliseconds>(times[i] - times[i - 1]).count(), 400)
        << "the status line stood still before its picture " << i;
  }
  ExpectScreenTrue("the import", Blinking(manager));
}

}  // namespace
}  // namespace pandrel::screen
