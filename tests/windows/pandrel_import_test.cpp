/*
 * Drives the import manager window as a user would, by clicks on controls found by name, and
 * checks captions, button states, message boxes and the scratch file afterwards. A test writes a
 * cardfile into the fixture's folder, gets the window from OpenManager, clicks cmdImport or
 * cmdManImport and then reads the controls. The click returns once the import is over, so a state
 * in the middle of one is read through the on_pulse_ hook. Message boxes pile up in boxes_ for the
 * length of a test, which makes their counts running totals.
 */
#include <QSignalSpy>
#include <cerrno>
#include <cstring>

#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::CompleteRecord;
using pandrel::testing::ReadFile;
using pandrel::testing::TitleRecord;

// The automatic import succeeds on this file. Several tests spell out its titles, texts and the
// count "2 Cards", so a change here has to be carried into them.
std::string TwoCards() {
  return CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Build();
}

// One card text of 300 bytes: the length scan loses its way.
std::string LongCard() {
  // Only the second card is too long, so the import has already met a good card when it fails. The
  // tests for the failure message, the uncovered Manual Import button and the tips window rest on
  // this.
  return CardfileBuilder().Card("Alpha", "one").Card("Beta", std::string(300, 'x')).Build();
}

// The import manager as Cancel leaves it: nothing listed, displayed or counted, nothing to save,
// both imports to be had, the file to import named again.
void ExpectImportForgotten(const PandrelImport& manager, const char* file_line) {
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->count(), 0);
  EXPECT_TRUE(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText().isEmpty());
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "");
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), file_line);
  // A stopped timer alone proves too little: blinking hides and shows cmdSave in turn, so a stop
  // at the wrong moment could leave the button hidden. Its visibility is therefore checked
  // separately from the timer.
  EXPECT_FALSE(Control<QTimer>(manager, "Timer1")->isActive());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isHidden());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdManImport")->isEnabled());
}

// The full frame is 2775 twips and the width is 2775 * current / total. For {2, 1} that is 1387.5,
// which goes up to the even 1388; for {2, 3} it is 4162.5, which goes down to the even 4162. {1,
// 20} would be 55500 and stops at 32767. With a total of 0 there is no division to make: current 0
// gives 0, and current 1 gives the whole frame.
TEST(ProgressWidth, ShareOfTheStatusFrameRoundedHalfToEven) {
  const struct {
    std::int64_t total, current;
    int width;
  } cases[] = {{3, 1, 925}, {3, 2, 1850},   {3, 3, 2775},   {2, 1, 1388}, {2, 3, 4162}, {4, 1, 694},
               {1, 0, 0},   {1, 11, 30525}, {1, 20, 32767}, {0, 0, 0},    {0, 1, 2775}};
  for (const auto& c : cases) {
    EXPECT_EQ(ProgressWidth(c.total, c.current), c.width) << c.total << ", " << c.current;
  }
}

TEST_F(WindowsTest, LoadShowsTheFileAndEmptiesTheBar) {
  PandrelImport& manager = OpenManager("CARDS.CRD", TwoCards());
  EXPECT_TRUE(FileOpen().isHidden());
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(),
            "File to Import: CARDS.CRD");
  EXPECT_EQ(Control<forms::PictureBox>(manager, "PicProgress")->WidthTwips(), 0);
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  // Loading the manager makes the cardfile's folder the current directory of the whole process,
  // not just of the window.
  EXPECT_EQ(std::filesystem::current_path(), folder().path());
  EXPECT_EQ(manager.focusWidget(), Control<QPushButton>(manager, "cmdImport"));
  // The focus order: Import, the titles, Manual Import, Save as, Cancel, the texts; Manual
  // Import only where the logo does not cover it.
  const auto expect_tab_order = [](const std::vector<QWidget*>& order) {
    // Walks Qt's focus chain past labels and other widgets that the Tab key does not stop at. Only
    // the focus policy is looked at, not whether a widget is enabled: cmdSave is disabled after
    // the load and is still expected in the order.
    const auto next_tab_stop = [](QWidget* widget) {
      do widget = widget->nextInFocusChain();
      while ((widget->focusPolicy() & Qt::TabFocus) == 0);
      return widget;
    };
    // Compares neighbours only, so what follows the last widget is left open. Writing i + 1 <
    // size() rather than i < size() - 1 keeps an empty list from wrapping around to a huge
    // unsigned bound.
    for (std::size_t i = 0; i + 1 < order.size(); ++i) {
      EXPECT_EQ(next_tab_stop(order[i])->objectName(), order[i + 1]->objectName())
          << order[i]->objectName().toStdString();
    }
  };
  QWidget* import = Control<QPushButton>(manager, "cmdImport");
  QWidget* titles = Control<QListWidget>(manager, "List1");
  QWidget* manual = Control<QPushButton>(manager, "cmdManImport");
  QWidget* save = Control<QPushButton>(manager, "cmdSave");
  QWidget* cancel = Control<QPushButton>(manager, "cmdCancel");
  QWidget* texts = Control<QPlainTextEdit>(manager, "txtFileContents");
  expect_tab_order({import, titles, save, cancel, texts});
  // Half of the frame, 1387.5 twips, rounded to the even 1388: the bar takes its width from the
  // same rule as ProgressWidth.
  manager.UpdateProgress(2, 1);
  EXPECT_EQ(Control<forms::PictureBox>(manager, "PicProgress")->WidthTwips(), 1388);

  // A failed import uncovers Manual Import.
  folder().Write("long.crd", LongCard());
  // Changes the file the next import reads without going through the file list, so the same window
  // can be led from a good cardfile to a failing one.
  program().SetImportPath(FromPath(folder().path() / "long.crd"));
  Click(manager, "cmdImport");
  ASSERT_TRUE(Control<forms::PictureBox>(manager, "PicLogo")->isHidden());
  expect_tab_order({import, titles, manual, save, cancel, texts});
}

// The file imported is the one Select chose: a selection the hidden file list makes afterwards
// changes neither what is imported nor the name the captions give it.
TEST_F(WindowsTest, TheCaptionsNameTheFileSelectChoseWhateverTheListSelectsSince) {
  folder().Write("other.crd", CardfileBuilder().Card("Other", "six").Build());
  PandrelImport& manager = OpenManager("cards.crd", TwoCards());
  auto* files = Control<forms::FileList>(FileOpen(), "File1");
  const auto other = files->findItems(QStringLiteral("other.crd"), Qt::MatchExactly);
  // Without this check an empty result would make other.front() undefined. The assertion on
  // FileName() below then proves that the selection really moved away from cards.crd; otherwise
  // the test could pass without trying anything.
  ASSERT_EQ(other.size(), 1);
  files->setCurrentItem(other.front());
  ASSERT_EQ(files->FileName(), "other.crd");

  Click(manager, "cmdImport");
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "cards.crd Imported");
  ASSERT_EQ(Control<QListWidget>(manager, "List1")->count(), 2);
  // "Alpha" comes from cards.crd; had the import followed the list's present selection, the one
  // title would be "Other".
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->item(0)->text(), "Alpha");
  Click(manager, "cmdCancel");
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(),
            "File to Import: cards.crd");
}

TEST_F(WindowsTest, SuccessfulImportShowsEveryBlockAndBlinksSaveAs) {
  PandrelImport& manager = OpenManager("cards.crd", TwoCards());
  Click(manager, "cmdImport");

  ASSERT_EQ(Control<QListWidget>(manager, "List1")->count(), 2);
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->item(0)->text(), "Alpha");
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->item(1)->text(), "Beta");
  // The text box holds the blocks of both records one after the other, numbered from 1, with the
  // texts readable. The scratch file checked below holds the same texts scrambled and the titles
  // as they are.
  EXPECT_EQ(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText(),
            Shown(pandrel::messages::AutomaticRecordBlock(1, "one") +
                  pandrel::messages::AutomaticRecordBlock(2, "two")));
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "cards.crd Imported");
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "2 Cards");
  EXPECT_EQ(Control<forms::Label>(manager, "lblYellow")->Caption(), "Getting Record 2");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_TRUE(Control<QTimer>(manager, "Timer1")->isActive());
  // The bar is emptied again at the end of an import, so a width of 0 here does not mean that it
  // never moved.
  EXPECT_EQ(Control<forms::PictureBox>(manager, "PicProgress")->WidthTwips(), 0);
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(ReadFile(Scratch()),
            CompleteRecord("Alpha", Scrambled("one")) + CompleteRecord("Beta", Scrambled("two")));

  // Three titles and three texts: a pulse each, captioned with the Cardfile's path, and none
  // left loaded.
  pulses_ = 0;
  // The import above pulsed as well, so the counter and the captions are both emptied; the figures
  // below then belong to the three-card import alone, and front() is its first caption.
  blink_captions_.clear();
  folder().Write("three.crd",
                 CardfileBuilder().Card("A", "one").Card("B", "two").Card("C", "six").Build());
  program().SetImportPath(FromPath(folder().path() / "three.crd"));
  Click(manager, "cmdCancel");
  Click(manager, "cmdImport");
  EXPECT_EQ(pulses_, 6);
  EXPECT_EQ(blink_captions_.front(), "Importing!" + program().ImportPath());
  EXPECT_FALSE(IsLoaded<PandrelBlink>());
}

TEST_F(WindowsTest, FailedImportSendsTheUserToTheManualImport) {
  PandrelImport& manager = OpenManager("long.crd", LongCard());
  Click(manager, "cmdImport");

  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            "A long record has caused an error in the import process\rClick cancel and use manual "
            "import");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Import");
  EXPECT_EQ(boxes_.shown()[0].style, 64);
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "long.crd");
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "");
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdManImport")->isHidden());
  EXPECT_TRUE(Control<forms::PictureBox>(manager, "PicLogo")->isHidden());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  // The message tells the user to click Cancel, and the focus is moved there to match, so the
  // keyboard leads to the same next step.
  EXPECT_EQ(manager.focusWidget(), Control<QPushButton>(manager, "cmdCancel"));
  EXPECT_TRUE(IsLoaded<PandrelImportHelpMan>());

  // A second failure leaves one tips window.
  PandrelImportHelpMan* tips = program().Loaded<PandrelImportHelpMan>();
  Click(manager, "cmdImport");
  EXPECT_EQ(program().Loaded<PandrelImportHelpMan>(), tips);
}

// The states of the buttons across an import, one row per situation.
TEST_F(WindowsTest, ButtonStatesAcrossImports) {
  // The expected rows below fill these fields by position. All are bool, so reordering them or
  // adding one in the middle would shift the meaning of each row without a complaint from the
  // compiler.
  struct State {
    bool import_enabled, cancel_enabled, manual_visible, logo_visible, save_enabled, save_shown,
        blinking;
  };
  // Visibility is read as "not hidden", which says nothing about being covered: after the load
  // manual_visible and logo_visible are both true, although the logo lies over the Manual Import
  // button.
  const auto read = [](const PandrelImport& m) {
    return State{Control<QPushButton>(m, "cmdImport")->isEnabled(),
                 Control<QPushButton>(m, "cmdCancel")->isEnabled(),
                 !Control<QPushButton>(m, "cmdManImport")->isHidden(),
                 !Control<forms::PictureBox>(m, "PicLogo")->isHidden(),
                 Control<QPushButton>(m, "cmdSave")->isEnabled(),
                 !Control<QPushButton>(m, "cmdSave")->isHidden(),
                 Control<QTimer>(m, "Timer1")->isActive()};
  };
  const auto expect = [](const char* situation, const State& got, const State& want) {
    // The same seven checks serve each row, so the situation has to travel with a failure message
    // to tell which row went wrong.
    SCOPED_TRACE(situation);
    EXPECT_EQ(got.import_enabled, want.import_enabled);
    EXPECT_EQ(got.cancel_enabled, want.cancel_enabled);
    EXPECT_EQ(got.manual_visible, want.manual_visible);
    EXPECT_EQ(got.logo_visible, want.logo_visible);
    EXPECT_EQ(got.save_enabled, want.save_enabled);
    EXPECT_EQ(got.save_shown, want.save_shown);
    EXPECT_EQ(got.blinking, want.blinking);
  };

  PandrelImport& m = OpenManager("two.crd", TwoCards());
  folder().Write("long.crd", LongCard());
  expect("after load", read(m), {true, true, true, true, false, true, false});

  std::vector<State> during;
  // An import runs to its end inside Click, so the only chance to see the buttons meanwhile is
  // from a pulse. The first state recorded shows Cancel disabled while Import stays enabled.
  on_pulse_ = [&] { during.push_back(read(m)); };
  Click(m, "cmdImport");
  // The hook holds references to local variables and would go on recording through the later
  // imports of this test, so it is taken out as soon as it has done its work.
  on_pulse_ = nullptr;
  ASSERT_FALSE(during.empty());
  expect("automatic import running", during.front(), {true, false, true, true, false, true, false});
  State succeeded = read(m);
  succeeded.save_shown = true;  // blinking may have it hidden at this instant
  expect("automatic import succeeded", succeeded, {true, true, true, true, true, true, true});

  Click(m, "cmdSave");
  // Opening Save as ends the blinking and leaves the button shown and enabled, since the import is
  // still unsaved.
  expect("after Save as", read(m), {true, true, true, true, true, true, false});
  program().Loaded<PandrelImportFileSave>()->Unload();

  Click(m, "cmdCancel");
  expect("after Cancel", read(m), {true, true, true, true, false, true, false});

  program().SetImportPath(FromPath(folder().path() / "long.crd"));
  Click(m, "cmdImport");
  expect("automatic import failed", read(m), {true, true, true, false, false, true, false});
  Click(m, "cmdCancel");
  // Cancel does not put the logo back after a failure: Manual Import has to stay within reach, as
  // it is the step the message recommends.
  expect("Cancel after a failure", read(m), {true, true, true, false, false, true, false});

  Click(m, "cmdManImport");
  State manual = read(m);
  manual.save_shown = !Control<QPushButton>(m, "cmdSave")->isHidden();
  // A finished manual import hides its own button and brings the logo back, the reverse of what a
  // failure does.
  expect("manual import finished", manual, {true, true, false, true, true, true, true});
  EXPECT_FALSE(IsLoaded<PandrelImportHelpMan>());
  // The manual import also narrows the text box from its designed 3555 twips. A fresh window
  // starts again at 3555, which the test of Back checks.
  EXPECT_EQ(Control<QPlainTextEdit>(m, "txtFileContents")->width(), forms::TwipsToPixels(3435));
}

TEST_F(WindowsTest, CancelThrowsTheWorkAwayAndKeepsTheFileLineWithoutScratchFile) {
  PandrelImport& manager = OpenManager("two.crd", TwoCards());
  Click(manager, "cmdCancel");  // nothing imported yet: no scratch file to delete
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "File to Import: two.crd");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdManImport")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());

  Click(manager, "cmdImport");
  ASSERT_TRUE(std::filesystem::exists(Scratch()));
  Click(manager, "cmdCancel");
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
  ExpectImportForgotten(manager, "File to Import: two.crd");

  // The next import counts from nothing.
  Click(manager, "cmdImport");
  // A counter carried over from the cancelled import would make this "4 Cards".
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "2 Cards");
}

// Cancel and Back forget the import whatever became of the scratch file; only one that is still
// there and could not be deleted is worth a word, naming it and why.
TEST_F(WindowsTest, CancelAndBackForgetTheImportWhateverBecameOfTheScratchFile) {
  const struct {
    const char* situation;
    const char* button;
    bool folder_in_its_place;
  } rows[] = {
      {"Cancel, the scratch file deleted by another program", "cmdCancel", false},
      {"Cancel, a folder in the scratch file's place", "cmdCancel", true},
      {"Back, the scratch file deleted by another program", "Picture2", false},
      {"Back, a folder in the scratch file's place", "Picture2", true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.situation);
    PandrelImport& manager = OpenManager("two.crd", TwoCards());
    Click(manager, "cmdImport");
    ASSERT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
    std::filesystem::remove(Scratch());
    // An empty folder is something std::filesystem::remove would delete without complaint. The
    // message expected below needs a deletion that refuses folders, as unlink does on Linux with
    // EISDIR.
    if (row.folder_in_its_place) std::filesystem::create_directory(Scratch());
    // Boxes from earlier rows are still in the list, so each row compares with the count taken
    // just before its click.
    const std::size_t boxes_before = boxes_.shown().size();

    Click(manager, row.button);
    if (row.folder_in_its_place) {
      ASSERT_EQ(boxes_.shown().size(), boxes_before + 1);
      EXPECT_EQ(boxes_.shown().back().text.toStdString(),
                (FromPath(Scratch()) + QStringLiteral(": ") + std::strerror(EISDIR)).toStdString());
      EXPECT_EQ(boxes_.shown().back().title, "Pandrel Import");
      EXPECT_EQ(boxes_.shown().back().style, 64);
    } else {
      EXPECT_EQ(boxes_.shown().size(), boxes_before) << "nothing to tell";
    }
    if (std::string(row.button) == "cmdCancel") {
      // As after a Cancel that deleted the file.
      ExpectImportForgotten(manager, "File to Import: two.crd");
      // Cancel leaves the window open while Back unloads it, so the window is closed here to let
      // both kinds of row end without a manager.
      manager.Unload();
    } else {
      EXPECT_FALSE(IsLoaded<PandrelImport>());
      EXPECT_FALSE(FileOpen().isHidden());
    }
    // remove_all copes with a folder as well as with nothing at all. A folder left behind would
    // keep the next row's import from writing its scratch file.
    std::filesystem::remove_all(Scratch());
  }
}

TEST_F(WindowsTest, BackReturnsToTheSelectionAndDeletesOnlyTheScratchFile) {
  PandrelImport& manager = OpenManager("two.crd", TwoCards());
  Click(manager, "cmdImport");
  // Two decoys, one with the same name in another folder and one with a longer name in the same
  // folder, show that the deletion goes by the exact path and not by name or pattern.
  const TempFolder elsewhere;
  elsewhere.Write("pandrel.tmp", "keep");
  folder().Write("pandrel.tmp.bak", "keep");

  Click(manager, "Picture2");
  EXPECT_FALSE(IsLoaded<PandrelImport>());
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
  EXPECT_TRUE(std::filesystem::exists(elsewhere.path() / "pandrel.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder().path() / "pandrel.tmp.bak"));
  EXPECT_FALSE(FileOpen().isHidden());
  EXPECT_EQ(Control<forms::FileList>(FileOpen(), "File1")->FileName(), "two.crd");

  // Select again at once: a fresh window at its designed layout.
  Click(FileOpen(), "cmdOpen");
  // The reference from the start of the test belongs to the window Back has unloaded, so the new
  // window is reached through Manager() from here on.
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Control<forms::Label>(Manager(), "lblImportFile")->Caption(),
            "File to Import: two.crd");
  EXPECT_EQ(Control<QPlainTextEdit>(Manager(), "txtFileContents")->width(),
            forms::TwipsToPixels(3555));
  Click(Manager(), "cmdImport");
  EXPECT_EQ(Control<forms::Label>(Manager(), "lblGettingRecord")->Caption(), "2 Cards")
      << "the count starts afresh";
}

TEST_F(WindowsTest, UnloadDeletesALeftoverScratchFile) {
  OpenManager("two.crd", TwoCards());
  // No import has run in this window, so the file is not its own work; unloading deletes it all
  // the same because it bears the scratch file's name in that folder.
  folder().Write("pandrel.tmp", "left over");
  program().Loaded<PandrelImport>()->Unload();
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
}

TEST_F(WindowsTest, TextsFromTheFileAreShownAsPlainText) {
  const std::string title = "<b>x</b><img src=a>";
  PandrelImport& manager =
      OpenManager("html.crd", CardfileBuilder().Card(title, "<i>y</i>").Build());
  Click(manager, "cmdImport");
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->item(0)->text(), QString::fromStdString(title));
  // Read as HTML, the tags would be swallowed and toPlainText() would give a bare "y", so finding
  // them here proves they were taken literally. A QLabel guesses the format by default, hence the
  // check for Qt::PlainText below.
  EXPECT_TRUE(
      Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText().contains("<i>y</i>"));
  EXPECT_EQ(Control<forms::Label>(manager, "lblYellow")->textFormat(), Qt::PlainText);
}

TEST_F(WindowsTest, ImportErrorsNameTheFileAndLeaveTheWindowUsable) {
  PandrelImport& manager = OpenManager("gone.crd", TwoCards());
  std::filesystem::remove(folder().path() / "gone.crd");
  Click(manager, "cmdImport");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(boxes_.shown()[0].text.contains("gone.crd"));
  EXPECT_TRUE(boxes_.shown()[0].text.contains(QString::fromUtf8(std::strerror(ENOENT))));
  // An import disables Cancel while it runs, so each way out through an error has to enable it
  // again, or the user would be stuck with the window.
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());

  // A scratch file that cannot be written: a folder stands in its place.
  folder().Write("gone.crd", TwoCards());
  // The cardfile has just been written again, so reading it succeeds and the second message can
  // only concern the scratch file.
  std::filesystem::create_directory(Scratch());
  Click(manager, "cmdImport");
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_TRUE(boxes_.shown()[1].text.contains(FromPath(Scratch()) + ": "))
      << boxes_.shown()[1].text.toStdString();
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
}

TEST_F(WindowsTest, BlinkTimerTicksDuringPulses) {
  CardfileBuilder many;
  for (int i = 0; i < 100; ++i)
    many.Card("Card " + std::to_string(i), "text of card " + std::to_string(i));
  PandrelImport& manager = OpenManager("many.crd", many.Build());
  Click(manager, "cmdImport");
  ASSERT_TRUE(Control<QTimer>(manager, "Timer1")->isActive());
  // A short interval gives the timer a chance to fire within the second import. The first import
  // is needed beforehand, because it is what starts the timer.
  Control<QTimer>(manager, "Timer1")->setInterval(5);
  QSignalSpy ticks(Control<QTimer>(manager, "Timer1"), &QTimer::timeout);
  Click(manager, "cmdImport");  // the button stays blinking through a new import
  // Timeouts are delivered only when events are processed, so a tick counted within Click shows
  // that the import lets events through on its way. How many there are depends on the machine's
  // speed, hence no exact figure.
  EXPECT_GT(ticks.count(), 0);
}

}  // namespace
}  // namespace windows::testing
