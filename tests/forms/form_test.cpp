/*
 * Tests the life of a form: loading through a FormSlot, showing, hiding, unloading, and modal
 * shows that block until the form is hidden or unloaded. A slot gets a factory and builds the form
 * on Load; Unload runs the handler, empties the slot and lowers the count of loaded forms, while
 * the object itself is deleted later. That count and the last-form handler are shared between
 * tests, so the fixture checks the first before a test and clears the second after it. Modal
 * checks are scheduled as timers before ShowModal and write into a record that is examined once it
 * returns.
 */
#include "forms/form.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include "forms/twips.h"
#include "printers.h"

namespace forms {
namespace {

// Positions and sizes are in twips. At 15 to the pixel, 1350, 1755, 4860 and 3480 give the 90,
// 117, 324 and 232 pixels that the design test expects.
FormDesign Design(const QString& caption = QStringLiteral("Test form")) {
  FormDesign design;
  design.caption = caption;
  design.left = 1350;
  design.top = 1755;
  design.width = 4860;
  design.height = 3480;
  return design;
}

// A form with a designed text, a button and a count of its unload handler's runs.
class TestForm : public Form {
 public:
  explicit TestForm(const FormDesign& design = Design()) : Form(design) {
    edit = new QLineEdit(QStringLiteral("designed"), this);
    PlaceTwips(edit, 120, 120, 2000, 300);
    button = new QPushButton(QStringLiteral("Press"), this);
    PlaceTwips(button, 120, 600, 1000, 375);
    connect(button, &QPushButton::clicked, this, [this] { ++clicks; });
  }

  QLineEdit* edit;
  QPushButton* button;
  int clicks = 0;
  int unloads = 0;
  std::function<void()> on_unload;

 protected:
  void OnUnload() override {
    ++unloads;
    // An empty std::function throws when called, and tests set this one only if they need it.
    if (on_unload) on_unload();
  }
};

// Runs the deletions that Unload scheduled.
void FlushDeletes() {
  // Deferred deletions wait for an event loop, which a plain test body does not run, so they are
  // sent directly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

class FormTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(LoadedFormCount(), 0) << "a test before left a form loaded"; }
  void TearDown() override {
    FlushDeletes();
    // Some tests install handlers that capture their own locals by reference, so one left in place
    // would reach into a finished test.
    SetLastFormUnloadedHandler(nullptr);
  }
};

TEST_F(FormTest, TheDesignGivesCaptionClientAreaAndBorder) {
  // The first four fields go into the design; the last four are what the window must show for
  // them.
  struct Row {
    BorderStyle border;
    bool control_box, minimize, maximize;
    bool resizable, closable, has_minimize, has_maximize;
  };
  const Row rows[] = {
      {BorderStyle::FixedSingle, true, false, false, false, true, false, false},
      {BorderStyle::FixedSingle, false, false, false, false, false, false, false},
      {BorderStyle::FixedDialog, true, false, false, false, true, false, false},
      {BorderStyle::Sizable, true, true, true, true, true, true, true},
      // Without a control box there are no title bar buttons at all.
      {BorderStyle::Sizable, false, true, true, true, false, false, false},
  };
  for (const Row& row : rows) {
    FormDesign design = Design(QStringLiteral("Select *.crd File to Import"));
    design.border = row.border;
    design.control_box = row.control_box;
    design.minimize_button = row.minimize;
    design.maximize_button = row.maximize;
    FormSlot<TestForm> slot([&] { return new TestForm(design); });
    TestForm& form = slot.Load();
    SCOPED_TRACE(static_cast<int>(&row - rows));
    EXPECT_EQ(form.windowTitle(), "Select *.crd File to Import");
    EXPECT_EQ(form.geometry(), QRect(90, 117, 324, 232));
    EXPECT_EQ(form.minimumSize() != form.maximumSize(), row.resizable);
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_EQ(flags.testFlag(Qt::WindowCloseButtonHint), row.closable);
    EXPECT_EQ(flags.testFlag(Qt::WindowSystemMenuHint), row.closable);
    EXPECT_EQ(flags.testFlag(Qt::WindowMinimizeButtonHint), row.has_minimize);
    EXPECT_EQ(flags.testFlag(Qt::WindowMaximizeButtonHint), row.has_maximize);
    EXPECT_FALSE(form.isVisible()) << "loading does not show";
  }
}

TEST_F(FormTest, CaptionIsShownAsItStands) {
  FormSlot<TestForm> slot([] { return new TestForm(); });
  TestForm& form = slot.Load();
  const QString caption = QStringLiteral("Importing!/data/[*]odd name.crd");
  form.SetCaption(caption);
  form.Show();
  ASSERT_NE(form.windowHandle(), nullptr);
  // Qt treats [*] in a window title as the place of its modified mark, so the title is read from
  // the native window's handle, where a swallowed marker would show.
  EXPECT_EQ(form.windowHandle()->title(), caption);
  EXPECT_EQ(form.Caption(), caption);
}

TEST_F(FormTest, UnloadRunsItsHandlerOnceAndTheSlotThenBuildsAFreshForm) {
  FormSlot<TestForm> slot([] { return new TestForm(); });
  TestForm& first = slot.Load();
  first.Show();
  first.edit->setText(QStringLiteral("changed"));
  first.on_unload = [&first] { first.Unload(); };  // an unload from inside the handler
  QSignalSpy unloaded(&first, &Form::Unloaded);
  const QPointer<TestForm> old(&first);

  // Together with the call inside the handler these are four tries at unloading, and the handler
  // and the signal still run once. The reference stays usable because deletion waits for
  // FlushDeletes.
  first.Unload();
  first.Unload();
  first.close();
  EXPECT_EQ(first.unloads, 1);
  EXPECT_EQ(unloaded.count(), 1);
  EXPECT_TRUE(first.IsUnloaded());
  EXPECT_FALSE(first.isVisible());
  EXPECT_FALSE(slot.IsLoaded());
  EXPECT_EQ(slot.Get(), nullptr);
  EXPECT_EQ(LoadedFormCount(), 0);

  FlushDeletes();
  EXPECT_TRUE(old.isNull()) << "an unloaded form is deleted";
  TestForm& second = slot.Load();
  EXPECT_EQ(second.edit->text(), "designed");
  EXPECT_EQ(second.unloads, 0);
  EXPECT_EQ(LoadedFormCount(), 1);
}

TEST_F(FormTest, AHiddenFormStaysLoadedWithItsState) {
  FormSlot<TestForm> slot([] { return new TestForm(); });
  TestForm& form = slot.Load();
  form.Show();
  form.edit->setText(QStringLiteral("chosen"));
  form.Hide();
  EXPECT_TRUE(form.isHidden());
  EXPECT_TRUE(slot.IsLoaded());
  EXPECT_EQ(&slot.Load(), &form);
  EXPECT_EQ(LoadedFormCount(), 1);
  form.Show();
  EXPECT_TRUE(form.isVisible());
  EXPECT_EQ(form.edit->text(), "chosen");
  EXPECT_EQ(form.unloads, 0);
}

TEST_F(FormTest, DestroyingTheSlotUnloadsWithoutTheHandler) {
  int ended = 0;
  SetLastFormUnloadedHandler([&ended] { ++ended; });
  {
    FormSlot<TestForm> slot([] { return new TestForm(); });
    slot.Load().Show();
    EXPECT_EQ(LoadedFormCount(), 1);
  }
  EXPECT_EQ(LoadedFormCount(), 0);
  EXPECT_EQ(ended, 0) << "a program tearing down its windows does not end again";
}

TEST_F(FormTest, TheLastFormHandlerWaitsForHiddenFormsToo) {
  int ended = 0;
  SetLastFormUnloadedHandler([&ended] { ++ended; });
  FormSlot<TestForm> shown([] { return new TestForm(); });
  FormSlot<TestForm> hidden([] { return new TestForm(); });
  shown.Load().Show();
  hidden.Load().Show();
  hidden.Get()->Hide();
  EXPECT_EQ(LoadedFormCount(), 2);

  shown.Unload();
  EXPECT_EQ(ended, 0) << "the hidden form still counts";
  EXPECT_EQ(LoadedFormCount(), 1);
  hidden.Unload();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(LoadedFormCount(), 0);
  // The slot is empty by now, so this does nothing and the handler is not called twice.
  hidden.Unload();
  EXPECT_EQ(ended, 1);
}

TEST_F(FormTest, UnloadingAllRunsEveryHandlerLatestFirstAndEndsTheProgramOnce) {
  int ended = 0;
  SetLastFormUnloadedHandler([&ended] { ++ended; });
  std::vector<QString> order;
  FormSlot<TestForm> first([] { return new TestForm(Design(QStringLiteral("first"))); });
  FormSlot<TestForm> hidden([] { return new TestForm(Design(QStringLiteral("hidden"))); });
  FormSlot<TestForm> late([] { return new TestForm(Design(QStringLiteral("late"))); });
  for (FormSlot<TestForm>* slot : {&first, &hidden}) {
    TestForm& form = slot->Load();
    form.Show();
    form.on_unload = [&order, &form] { order.push_back(form.Caption()); };
  }
  hidden.Get()->Hide();
  // An unload handler that loads another form: that one is unloaded too.
  first.Get()->on_unload = [&] {
    order.push_back(QStringLiteral("first"));
    TestForm& form = late.Load();
    form.on_unload = [&order] { order.push_back(QStringLiteral("late")); };
  };

  UnloadAllForms();

  // The order of loading was first, then hidden, so hidden goes before first. The handler of first
  // then loads late, which is unloaded within the same call, and the end handler still runs just
  // once.
  EXPECT_EQ(order, std::vector<QString>({"hidden", "first", "late"}));
  EXPECT_EQ(LoadedFormCount(), 0);
  EXPECT_EQ(ended, 1);
  UnloadAllForms();
  EXPECT_EQ(ended, 1);
}

TEST_F(FormTest, TheCloseBoxUnloadsTheForm) {
  FormSlot<TestForm> slot([] { return new TestForm(); });
  TestForm& form = slot.Load();
  form.Show();
  ASSERT_NE(form.windowHandle(), nullptr);
  form.windowHandle()->close();  // as the window system's close request arrives
  EXPECT_EQ(form.unloads, 1);
  EXPECT_TRUE(form.IsUnloaded());
  EXPECT_FALSE(slot.IsLoaded());
  EXPECT_EQ(LoadedFormCount(), 0);
}

TEST_F(FormTest, CodeSetsTheOuterWidth) {
  FormSlot<TestForm> slot([] { return new TestForm(); });
  TestForm& form = slot.Load();
  form.Show();
  // The outer width includes the window frame, whose size depends on the platform, so it is
  // measured and not assumed.
  const int frame = form.frameGeometry().width() - form.geometry().width();
  // 6270 twips are 418 pixels at 15 to the pixel, so the client area gets 418 less the frame. The
  // division is exact, which lets OuterWidthTwips answer 6270 again without rounding.
  form.SetOuterWidthTwips(6270);
  EXPECT_EQ(form.frameGeometry().width(), TwipsToPixels(6270));
  EXPECT_EQ(form.width(), TwipsToPixels(6270) - frame);
  EXPECT_EQ(form.OuterWidthTwips(), 6270);
  EXPECT_EQ(form.height(), TwipsToPixels(3480));
  EXPECT_EQ(form.minimumWidth(), form.maximumWidth()) << "the border stays fixed";
}

// What a modal show let through, written down inside the loop and checked after it.
struct ModalRecord {
  bool visible = false;
  bool modal_state = false;
  bool watchdog = false;
  // Stays -1 if the modal form's timer never got as far as recording, which fails the check for at
  // least 3.
  int other_ticks_during = -1;
};

class ModalTest : public FormTest, public ::testing::WithParamInterface<ModalPresentation> {
 protected:
  // Ends a modal show that never returned by itself, so a broken loop fails instead of hanging.
  static void Watchdog(Form& modal, ModalRecord& record) {
    // Unloading the form is what ends the loop, and the flag makes the test fail afterwards. The
    // form is also the timer's context, so the call is dropped if the form is deleted first.
    QTimer::singleShot(5000, &modal, [&modal, &record] {
      record.watchdog = true;
      modal.Unload();
    });
  }
};

TEST_P(ModalTest, ReturnsWhenTheFormUnloadsItselfWhileOtherTimersTick) {
  FormSlot<TestForm> other_slot([] { return new TestForm(); });
  TestForm& other = other_slot.Load();
  other.Show();
  int ticks = 0;
  auto* other_timer = new QTimer(&other);
  QObject::connect(other_timer, &QTimer::timeout, [&ticks] { ++ticks; });
  other_timer->start(2);

  FormSlot<TestForm> modal_slot([] { return new TestForm(Design(QStringLiteral("Importing!"))); });
  TestForm& modal = modal_slot.Load();
  ModalRecord record;
  Watchdog(modal, record);
  auto* own_timer = new QTimer(&modal);
  QObject::connect(own_timer, &QTimer::timeout, &modal, [&] {
    if (ticks < 3) return;  // give the other form's timer time to show it runs
    // Read before Unload, which hides the form and ends the modal state.
    record.visible = modal.isVisible();
    record.modal_state = modal.IsShownModally();
    record.other_ticks_during = ticks;
    modal.Unload();
  });
  // Both timers must be running before ShowModal, which does not return until the form is unloaded
  // or hidden.
  own_timer->start(1);

  modal.ShowModal(GetParam());
  EXPECT_FALSE(record.watchdog);
  EXPECT_TRUE(record.modal_state);
  EXPECT_GE(record.other_ticks_during, 3);
  // WithoutWindow blocks in the same way while the form stays invisible, so modal state is
  // expected in both cases and visibility only in one.
  EXPECT_EQ(record.visible, GetParam() == ModalPresentation::Window);
  EXPECT_FALSE(modal_slot.IsLoaded());
  EXPECT_TRUE(other_slot.IsLoaded());
  EXPECT_EQ(LoadedFormCount(), 1);
}

TEST_P(ModalTest, HidingTheFormEndsTheModalShowAndKeepsItLoaded) {
  FormSlot<TestForm> slot([] { return new TestForm(); });
  TestForm& modal = slot.Load();
  ModalRecord record;
  Watchdog(modal, record);
  QTimer::singleShot(10, &modal, [&modal] { modal.Hide(); });
  modal.ShowModal(GetParam());
  EXPECT_FALSE(record.watchdog);
  // Hiding ends the wait but not the form: the slot keeps it, and its modal state and window
  // modality are both undone.
  EXPECT_TRUE(slot.IsLoaded());
  EXPECT_FALSE(modal.IsShownModally());
  EXPECT_FALSE(modal.isVisible());
  EXPECT_EQ(modal.windowModality(), Qt::NonModal) << "a later modeless show is modeless";
}

TEST_P(ModalTest, OtherWindowsTakeNoInputMeanwhile) {
  FormSlot<TestForm> other_slot([] { return new TestForm(); });
  TestForm& other = other_slot.Load();
  other.Show();
  FormSlot<TestForm> modal_slot([] { return new TestForm(); });
  TestForm& modal = modal_slot.Load();
  ModalRecord record;
  Watchdog(modal, record);
  // Runs inside the modal loop. The clicks, keys and close request sent to the other window must
  // be lost, and the click on the modal form must count.
  QTimer::singleShot(10, &modal, [&] {
    QTest::mouseClick(other.button, Qt::LeftButton);
    QTest::keyClicks(other.edit, QStringLiteral("typed"));
    QTest::keyClick(other.button, Qt::Key_Space);
    other.close();
    QTest::mouseClick(modal.button, Qt::LeftButton);  // the modal form itself takes input
    modal.Unload();
  });
  modal.ShowModal(GetParam());

  EXPECT_FALSE(record.watchdog);
  EXPECT_EQ(other.clicks, 0);
  EXPECT_EQ(other.edit->text(), "designed");
  EXPECT_TRUE(other_slot.IsLoaded()) << "a close request is input too";
  EXPECT_TRUE(other.isVisible());
  EXPECT_EQ(modal.clicks, 1);

  // The same input reaches the other window once the modal show is over.
  QTest::mouseClick(other.button, Qt::LeftButton);
  // The exclamation mark lands after designed, which also shows that the earlier keys were dropped
  // and not held back for later.
  QTest::keyClicks(other.edit, QStringLiteral("!"));
  EXPECT_EQ(other.clicks, 1);
  EXPECT_EQ(other.edit->text(), "designed!");
}

INSTANTIATE_TEST_SUITE_P(BothPresentations, ModalTest,
                         ::testing::Values(ModalPresentation::Window,
                                           ModalPresentation::WithoutWindow),
                         [](const ::testing::TestParamInfo<ModalPresentation>& presentation) {
                           // The returned text ends up in the test's name, where only letters,
                           // digits and underscores may stand.
                           return presentation.param == ModalPresentation::Window ? "Window"
                                                                                  : "WithoutWindow";
                         });

}  // namespace
}  // namespace forms
