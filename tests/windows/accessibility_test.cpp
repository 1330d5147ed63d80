// What a keyboard user and a screen reader meet in the windows: every control's accessible name,
// role and label; Back as a button; the progress bar's value; the import's news reaching the
// focused control; the keys that press, move and go back; and "Save as" keeping the focus while
// it blinks.

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QDialog>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QStyleOption>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "recording_answers.h"
#include "small_cardfiles.h"
#include "table_rows.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::ReadFile;
using pandrel::testing::RowName;

std::string TwoCards() {
  return CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Build();
}

// One card text of 300 bytes: the automatic import fails.
std::string LongCard() {
  return CardfileBuilder().Card("Alpha", "one").Card("Beta", std::string(300, 'x')).Build();
}

enum class Window { FileOpen, Manager, SaveAs, Tips };

// The events that carry these to a screen reader need a platform that sends them: the
// accessibility tier (tests/a11y) listens to them on AT-SPI.
class AccessibleWindows : public WindowsTest {
 protected:
  QWidget& Open(Window window) {
    switch (window) {
      case Window::FileOpen:
        FileOpen().Show();
        return FileOpen();
      case Window::Manager:
        return OpenManager("cards.crd", TwoCards());
      case Window::SaveAs:
        OpenManager("cards.crd", TwoCards());
        program().OpenSaveAs();
        return *program().Loaded<PandrelImportFileSave>();
      case Window::Tips:
        program().ShowTips();
        return *program().Loaded<PandrelImportHelpMan>();
    }
    FailTest("no such window");
  }

  // An imported Cardfile with "Save as" blinking, the blink made quick.
  PandrelImport& Imported() {
    PandrelImport& manager = OpenManager("cards.crd", TwoCards());
    Click(manager, "cmdImport");
    Control<QTimer>(manager, "Timer1")->setInterval(2);
    return manager;
  }

  static QAccessibleInterface* Accessible(QObject* object) {
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(object);
    if (accessible == nullptr) FailTest(object->objectName().toStdString() + " is not accessible");
    return accessible;
  }
};

struct AccessibleRow {
  const char* name;
  Window window;
  const char* control;  // empty for the window itself
  const char* accessible_name;
  QAccessible::Role role;
  const char* label = "";  // the label on screen joined to it
};

// What names the control to a screen reader. On Linux Qt names a drop-down list by its value and
// leaves its name to its label, so the drive lists carry theirs as their description too.
QString SpokenName(QAccessibleInterface& accessible) {
  if (accessible.role() == QAccessible::ComboBox) return accessible.text(QAccessible::Description);
  return accessible.text(QAccessible::Name);
}

class AccessibleControl : public AccessibleWindows,
                          public ::testing::WithParamInterface<AccessibleRow> {};

TEST_P(AccessibleControl, HasTheNameARoleAndTheLabelOnScreen) {
  const AccessibleRow& row = GetParam();
  QWidget& window = Open(row.window);
  QWidget* control = *row.control == '\0' ? &window : Control<QWidget>(window, row.control);
  QAccessibleInterface* accessible = Accessible(control);
  EXPECT_EQ(SpokenName(*accessible).toStdString(), row.accessible_name);
  EXPECT_EQ(accessible->role(), row.role);
  EXPECT_FALSE(accessible->state().invisible);
  if (*row.label == '\0') return;
  QAccessibleInterface* label = Accessible(Control<QWidget>(window, row.label));
  // Qt's lists report no relations of their own; the label's side holds for them too.
  if (row.role != QAccessible::List) {
    const auto labels = accessible->relations(QAccessible::Label);
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(),
                            [label](const auto& relation) { return relation.first == label; }))
        << "labelled by " << row.label;
  }
  const auto labelled = label->relations(QAccessible::Labelled);
  EXPECT_TRUE(
      std::any_of(labelled.begin(), labelled.end(),
                  [accessible](const auto& relation) { return relation.first == accessible; }))
      << row.label << " labels it";
}

INSTANTIATE_TEST_SUITE_P(
    EveryControl, AccessibleControl,
    ::testing::Values(
        AccessibleRow{"file_open", Window::FileOpen, "", "Select *.crd File to Import",
                      QAccessible::Window},
        AccessibleRow{"file_open_folders", Window::FileOpen, "Dir1", "Folders", QAccessible::List},
        AccessibleRow{"file_open_drive", Window::FileOpen, "Drive1", "Drive",
                      QAccessible::ComboBox},
        AccessibleRow{"file_open_files", Window::FileOpen, "File1", "Cardfiles", QAccessible::List},
        AccessibleRow{"file_open_select", Window::FileOpen, "cmdOpen", "Select",
                      QAccessible::Button},
        AccessibleRow{"manager", Window::Manager, "", "Pandrel Import Manager",
                      QAccessible::Window},
        AccessibleRow{"manager_titles", Window::Manager, "List1", "Titles", QAccessible::List,
                      "lblTitle"},
        AccessibleRow{"manager_records", Window::Manager, "txtFileContents", "Record Contents",
                      QAccessible::EditableText, "Label1"},
        AccessibleRow{"manager_back", Window::Manager, "Picture2", "Back", QAccessible::Button,
                      "Label2"},
        AccessibleRow{"manager_import", Window::Manager, "cmdImport", "Import",
                      QAccessible::Button},
        AccessibleRow{"manager_cancel", Window::Manager, "cmdCancel", "Cancel",
                      QAccessible::Button},
        AccessibleRow{"manager_save_as", Window::Manager, "cmdSave", "Save as",
                      QAccessible::Button},
        AccessibleRow{"manager_manual_import", Window::Manager, "cmdManImport", "Manual Import",
                      QAccessible::Button},
        AccessibleRow{"manager_logo", Window::Manager, "PicLogo", "Pandrel", QAccessible::Graphic},
        AccessibleRow{"manager_file_status", Window::Manager, "Picture4", "File to Import",
                      QAccessible::Pane},
        AccessibleRow{"manager_progress", Window::Manager, "Picture5", "Progress",
                      QAccessible::ProgressBar},
        AccessibleRow{"save_as", Window::SaveAs, "", "Save As", QAccessible::Window},
        AccessibleRow{"save_as_name", Window::SaveAs, "txtFileDelete", "Save as",
                      QAccessible::EditableText, "Label3"},
        AccessibleRow{"save_as_directory", Window::SaveAs, "Dir1", "Directory", QAccessible::List,
                      "Label1"},
        AccessibleRow{"save_as_drive", Window::SaveAs, "Drive1", "Drive", QAccessible::ComboBox,
                      "Label2"},
        AccessibleRow{"save_as_okay", Window::SaveAs, "cmdOkay", "Okay", QAccessible::Button},
        AccessibleRow{"tips", Window::Tips, "", "Manual Import Tips", QAccessible::Dialog},
        AccessibleRow{"tips_panel", Window::Tips, "Picture1", "Tips", QAccessible::Pane}),
    RowName());

// A screen reader opens a folder by the folder list's "Open" action, as Enter does: the
// highlighted line, not the caret's, and a folder that cannot be read says so.
struct FolderActionRow {
  const char* name;
  Window window;
  bool there;  // false: the folder went after it was listed
};

class FolderListAction : public AccessibleWindows,
                         public ::testing::WithParamInterface<FolderActionRow> {};

TEST_P(FolderListAction, OpensTheHighlightedFolderAsEnterDoes) {
  const FolderActionRow& row = GetParam();
  const std::filesystem::path inside = folder().path() / "more";
  std::filesystem::create_directories(inside / "deeper");
  folder().Write("more/inside.crd", CardfileBuilder().Card("Alpha", "one").Build());
  folder().Write("here.crd", CardfileBuilder().Card("Beta", "two").Build());
  QWidget& window = Open(row.window);
  auto* folders = Control<forms::DirectoryList>(window, "Dir1");
  folders->SetPath(FromPath(folder().path()));
  const QString opened_before = folders->Path();
  if (!row.there) std::filesystem::remove_all(inside);
  const auto lines = folders->findItems(QStringLiteral("more"), Qt::MatchExactly);
  ASSERT_EQ(lines.size(), 1);
  // Highlighted as a screen reader's Toggle does, the caret left on the open folder.
  lines.front()->setSelected(true);
  ASSERT_NE(folders->currentItem(), lines.front());

  QAccessibleActionInterface* actions = Accessible(folders)->actionInterface();
  ASSERT_NE(actions, nullptr);
  ASSERT_TRUE(actions->actionNames().contains(QStringLiteral("Open")));
  EXPECT_EQ(Accessible(folders)->role(), QAccessible::List);
  EXPECT_EQ(Accessible(folders)->childCount(), folders->count()) << "its lines stay readable";
  actions->doAction(QStringLiteral("Open"));
  QCoreApplication::processEvents();

  if (row.there) {
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_EQ(folders->Path(), FromPath(inside));
    EXPECT_FALSE(folders->findItems(QStringLiteral("deeper"), Qt::MatchExactly).isEmpty());
    if (row.window == Window::FileOpen) {
      auto* files = Control<forms::FileList>(window, "File1");
      EXPECT_EQ(files->Path(), FromPath(inside));
      ASSERT_EQ(files->count(), 1);
      EXPECT_EQ(files->item(0)->text(), QStringLiteral("inside.crd"));
    }
  } else {
    ASSERT_EQ(boxes_.shown().size(), 1u);
    EXPECT_EQ(boxes_.shown()[0].text, FromPath(inside) + ": " + std::strerror(ENOENT));
    EXPECT_EQ(folders->Path(), opened_before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, FolderListAction,
    ::testing::Values(FolderActionRow{"file_open", Window::FileOpen, true},
                      FolderActionRow{"file_open_folder_gone", Window::FileOpen, false},
                      FolderActionRow{"save_as", Window::SaveAs, true},
                      FolderActionRow{"save_as_folder_gone", Window::SaveAs, false}),
    RowName());

TEST_F(AccessibleWindows, BackIsAButtonThatItsPressActionAndItsKeyPress) {
  PandrelImport& manager = OpenManager("cards.crd", TwoCards());
  QAccessibleActionInterface* actions =
      Accessible(Control<QWidget>(manager, "Picture2"))->actionInterface();
  ASSERT_NE(actions, nullptr);
  EXPECT_EQ(actions->actionNames(), QStringList{QAccessibleActionInterface::pressAction()});
  EXPECT_EQ(actions->keyBindingsForAction(QAccessibleActionInterface::pressAction()),
            QStringList{"Alt+B"});
  actions->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(Manager(), nullptr);
  EXPECT_TRUE(FileOpen().isVisible());
}

// Back throws the import away: a chord takes it there, a stray key never does.
TEST_F(AccessibleWindows, BackComesByAltBOrAltLeftAndByNoKeyAlone) {
  struct Keys {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    bool goes_back;
  } rows[] = {{Qt::Key_B, Qt::AltModifier, true},         {Qt::Key_Left, Qt::AltModifier, true},
              {Qt::Key_B, Qt::NoModifier, false},         {Qt::Key_Left, Qt::NoModifier, false},
              {Qt::Key_Backspace, Qt::NoModifier, false}, {Qt::Key_Escape, Qt::NoModifier, false}};
  for (const Keys& row : rows) {
    const std::string keys = QKeySequence(row.modifiers | row.key).toString().toStdString();
    SCOPED_TRACE(keys);
    PandrelImport& manager = OpenManager("cards.crd", TwoCards());
    Click(manager, "cmdImport");
    ASSERT_TRUE(std::filesystem::exists(Scratch()));
    QWidget* focused = manager.focusWidget();
    ASSERT_NE(focused, nullptr);
    QTest::keyClick(focused, row.key, row.modifiers);
    QCoreApplication::processEvents();
    EXPECT_EQ(Manager() == nullptr, row.goes_back);
    EXPECT_EQ(std::filesystem::exists(Scratch()), !row.goes_back) << "the scratch file";
    if (Manager() != nullptr) Manager()->Unload();
    QCoreApplication::processEvents();
  }
}

// A screen reader must not offer a button nobody sees: under the logo "Manual Import" is out of
// sight; it shows once a failed import uncovers it.
TEST_F(AccessibleWindows, ManualImportIsOutOfSightWhileTheLogoCoversIt) {
  PandrelImport& manager = OpenManager("cards.crd", LongCard());
  QAccessibleInterface* manual = Accessible(Control<QWidget>(manager, "cmdManImport"));
  EXPECT_TRUE(manual->state().offscreen) << "covered by the logo";
  EXPECT_FALSE(Accessible(Control<QWidget>(manager, "cmdImport"))->state().offscreen);
  // Pressed through the screen reader anyway, it starts no import nobody can see.
  ASSERT_NE(manual->actionInterface(), nullptr);
  manual->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QTest::qWait(250);  // past the animated click's release
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->count(), 0) << "an unseen import ran";
  EXPECT_FALSE(std::filesystem::exists(Scratch())) << "an unseen import ran";
  Click(manager, "cmdImport");
  EXPECT_FALSE(manual->state().offscreen) << "uncovered after the failure";
  EXPECT_EQ(manual->text(QAccessible::Name).toStdString(), "Manual Import");
  ASSERT_NE(manual->actionInterface(), nullptr);
  EXPECT_TRUE(
      manual->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}

// Each question of the manual import is a modal box of the platform's, up while a screen
// reader presses the import manager's Import.
class PressWhileAsked final : public forms::MessageBoxService {
 public:
  explicit PressWhileAsked(QAccessibleInterface& button) : button_(button) {}
  int Show(const QString&, int, const QString&) override {
    QDialog box;
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    button_.actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    QCoreApplication::processEvents();  // where the press's click comes
    ++asked;
    return forms::msgbox::kYes;
  }
  int asked = 0;

 private:
  QAccessibleInterface& button_;
};

TEST_F(AccessibleWindows, APressBehindAPulseOrAQuestionStartsNoImportWithinTheImport) {
  CardfileBuilder cards;
  for (int n = 1; n <= 20; ++n) cards.Card("Card " + std::to_string(n), "text");
  PandrelImport& manager = OpenManager("cards.crd", cards.Build());
  QAccessibleInterface* import = Accessible(Control<QWidget>(manager, "cmdImport"));
  ASSERT_NE(import->actionInterface(), nullptr);
  on_pulse_ = [&] {
    if (pulses_ == 3 || pulses_ == 30) {
      import->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    }
  };
  Click(manager, "cmdImport");
  on_pulse_ = nullptr;
  QCoreApplication::processEvents();
  EXPECT_EQ(pulses_, 40) << "an import ran within the import";
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->count(), 20);
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "20 Cards");

  Click(manager, "cmdCancel");
  folder().Write("three.crd", pandrel::testing::AlphaBetaGamma());
  program().SetImportPath(FromPath(folder().path() / "three.crd"));
  PressWhileAsked asking(*import);
  const forms::ScopedMessageBoxService answering(asking);
  pulses_ = 0;
  Click(manager, "cmdManImport");
  QCoreApplication::processEvents();
  ASSERT_EQ(asking.asked, 1);
  EXPECT_EQ(pulses_, 5) << "an import ran within the manual import";
  EXPECT_EQ(ReadFile(Scratch()),
            ManualRecords(folder().path() / "three.crd", {pandrel::Answer::Yes}));

  // Out of any import, the press is a click.
  Click(manager, "cmdCancel");
  import->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
  QCoreApplication::processEvents();
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->count(), 3);
}

TEST_F(AccessibleWindows, TheProgressBarIsReadByItsValueAndTheCaptionInSight) {
  PandrelImport& manager = OpenManager("cards.crd", TwoCards());
  QWidget* bar = Control<QWidget>(manager, "Picture5");
  QAccessibleInterface* accessible = Accessible(bar);
  QAccessibleValueInterface* value = accessible->valueInterface();
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(accessible->childCount(), 0) << "the two captions are one text, one of them hidden";
  EXPECT_EQ(value->currentValue().toInt(), 0);
  EXPECT_EQ(value->maximumValue().toInt(), 100);
  manager.UpdateProgress(4, 1);
  EXPECT_EQ(value->currentValue().toInt(), 25);
  manager.UpdateProgress(1, 11);  // beyond the frame: a full bar
  EXPECT_EQ(value->currentValue().toInt(), 100);

  Click(manager, "cmdImport");
  EXPECT_EQ(value->currentValue().toInt(), 0);
  static_cast<void>(bar);
  // After the import the yellow caption still holds the last record's, out of sight.
  EXPECT_EQ(accessible->text(QAccessible::Description).toStdString(), "2 Cards");
}

// The import's news reaches the focused control, which a screen reader reads out when its
// description changes; the user need not go looking.
TEST_F(AccessibleWindows, TheImportsOutcomeIsToldThroughTheFocusedControl) {
  struct Outcome {
    std::string cardfile;
    std::vector<std::string> told;
    const char* focused;
  } rows[] = {
      {TwoCards(), {"cards.crd Imported", "2 Cards", "Save as is available"}, "cmdImport"},
      {LongCard(), {"cards.crd was not imported", "Cancel, then Manual Import"}, "cmdCancel"},
  };
  for (const Outcome& row : rows) {
    SCOPED_TRACE(row.focused);
    PandrelImport& manager = OpenManager("cards.crd", row.cardfile);
    Control<QWidget>(manager, "cmdImport")->setFocus();
    Click(manager, "cmdImport");
    QWidget* focused = manager.focusWidget();
    ASSERT_EQ(focused, Control<QWidget>(manager, row.focused));
    const std::string description =
        Accessible(focused)->text(QAccessible::Description).toStdString();
    for (const std::string& part : row.told)
      EXPECT_NE(description.find(part), std::string::npos) << description;
    Click(manager, "cmdCancel");
    EXPECT_EQ(Accessible(focused)->text(QAccessible::Description).toStdString(), "")
        << "the news is gone with the import";
    Click(manager, "cmdCancel");
    program().HideTips();
    Manager()->Unload();
    QCoreApplication::processEvents();
  }
}

// Whatever the blink shows, the focus stays on "Save as", and Space or Enter opens Save As: a key
// meant to save never reaches Cancel.
TEST_F(AccessibleWindows, TheFocusStaysOnABlinkingSaveAsAndItsKeysOpenSaveAs) {
  const struct {
    const char* name;
    Qt::Key key;
  } keys[] = {{"space", Qt::Key_Space}, {"return", Qt::Key_Return}, {"enter", Qt::Key_Enter}};
  for (const auto& row : keys) {
    SCOPED_TRACE(row.name);
    PandrelImport& manager = Imported();
    auto* save = Control<QPushButton>(manager, "cmdSave");
    save->setFocus();
    for (int tick = 0; tick < 6; ++tick) {
      QTest::qWait(3);
      ASSERT_EQ(manager.focusWidget(), save) << "tick " << tick;
      EXPECT_TRUE(save->isVisible());
      EXPECT_FALSE(manager.SaveAsBlanked()) << "shown while it has the focus";
    }
    EXPECT_TRUE(Control<QTimer>(manager, "Timer1")->isActive());
    QTest::keyClick(save, row.key);
    EXPECT_TRUE(IsLoaded<PandrelImportFileSave>());
    EXPECT_TRUE(std::filesystem::exists(Scratch())) << "nothing thrown away";
    program().Loaded<PandrelImportFileSave>()->Unload();
    manager.Unload();
    QCoreApplication::processEvents();
  }
}

// Without the focus it blinks, and Tab reaches it in either phase.
TEST_F(AccessibleWindows, ABlinkingSaveAsStaysInTheTabOrder) {
  PandrelImport& manager = Imported();
  auto* save = Control<QPushButton>(manager, "cmdSave");
  auto* titles = Control<QListWidget>(manager, "List1");
  bool blanked_seen = false;
  bool shown_seen = false;
  for (int tick = 0; tick < 40 && !(blanked_seen && shown_seen); ++tick) {
    titles->setFocus();
    QTest::qWait(1);
    const bool blanked = manager.SaveAsBlanked();
    (blanked ? blanked_seen : shown_seen) = true;
    QTest::keyClick(titles, Qt::Key_Tab);
    ASSERT_EQ(manager.focusWidget(), save) << (blanked ? "blanked" : "shown");
  }
  EXPECT_TRUE(blanked_seen && shown_seen) << "the blink went both ways";
}

// Under the logo "Manual Import" is out of the user's reach: Tab passes it by, and the Space
// that would have pressed it starts no import. Uncovered after a failed import, Tab reaches it;
// covered again after the manual import, it is passed by again.
TEST_F(AccessibleWindows, TabNeverLandsOnACoveredButtonNorSpaceStartsAnUnseenImport) {
  PandrelImport& manager = OpenManager("cards.crd", LongCard());
  auto* import = Control<QPushButton>(manager, "cmdImport");
  auto* titles = Control<QListWidget>(manager, "List1");
  auto* manual = Control<QPushButton>(manager, "cmdManImport");
  // The focus at every Tab, twice round the window, starting on Import.
  const auto tab_stops = [&] {
    std::vector<QWidget*> stops;
    import->setFocus();
    for (int tab = 0; tab < 12; ++tab) {
      QTest::keyClick(manager.focusWidget(), Qt::Key_Tab);
      stops.push_back(manager.focusWidget());
    }
    return stops;
  };
  const auto reaches = [](const std::vector<QWidget*>& stops, const QWidget* control) {
    return std::find(stops.begin(), stops.end(), control) != stops.end();
  };

  EXPECT_FALSE(reaches(tab_stops(), manual)) << "covered before any import";
  // Where Manual Import stood in the order, Space presses what Tab reached instead.
  titles->setFocus();
  QTest::keyClick(titles, Qt::Key_Tab);
  EXPECT_NE(manager.focusWidget(), manual);
  QTest::keyClick(manager.focusWidget(), Qt::Key_Space);
  EXPECT_EQ(titles->count(), 0) << "an import ran";
  EXPECT_FALSE(std::filesystem::exists(Scratch())) << "an import ran";
  EXPECT_TRUE(boxes_.shown().empty());

  Click(manager, "cmdImport");  // fails: Manual Import is uncovered
  ASSERT_TRUE(Control<forms::PictureBox>(manager, "PicLogo")->isHidden());
  EXPECT_TRUE(reaches(tab_stops(), manual)) << "uncovered after the failure";

  Click(manager, "cmdCancel");
  manual->setFocus();
  Click(manager, "cmdManImport");  // covered again by the logo
  ASSERT_FALSE(Control<forms::PictureBox>(manager, "PicLogo")->isHidden());
  EXPECT_NE(manager.focusWidget(), manual);
  EXPECT_FALSE(reaches(tab_stops(), manual)) << "covered after the manual import";
}

// Enter presses the focused button, as Space does; with the focus elsewhere it presses nothing,
// since no window has a default button.
TEST_F(AccessibleWindows, EnterPressesTheFocusedButtonOnly) {
  const auto enter = [](QWidget* control) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_Return);
  };
  folder().Write("cards.crd", TwoCards());
  PandrelImportFileOpen& file_open = Choose(folder().path(), "cards.crd");
  enter(Control<QWidget>(file_open, "File1"));
  EXPECT_EQ(Manager(), nullptr) << "Enter in the file list";
  enter(Control<QWidget>(file_open, "cmdOpen"));
  ASSERT_NE(Manager(), nullptr) << "Enter on Select";

  PandrelImport& manager = *Manager();
  auto* titles = Control<QListWidget>(manager, "List1");
  enter(titles);
  EXPECT_EQ(titles->count(), 0) << "Enter in the titles";
  enter(Control<QWidget>(manager, "cmdImport"));
  EXPECT_EQ(titles->count(), 2) << "Enter on Import";

  program().OpenSaveAs();
  PandrelImportFileSave& save = *program().Loaded<PandrelImportFileSave>();
  auto* name = Control<QLineEdit>(save, "txtFileDelete");
  name->setText(QStringLiteral("kept.pandrel"));
  enter(name);
  EXPECT_FALSE(std::filesystem::exists(folder().path() / "kept.pandrel")) << "Enter in the name";
  enter(Control<QWidget>(save, "cmdOkay"));
  EXPECT_TRUE(std::filesystem::exists(folder().path() / "kept.pandrel")) << "Enter on Okay";
  EXPECT_EQ(Manager(), nullptr);
}

TEST_F(AccessibleWindows, TabLeavesTheRecordDisplayWithoutTypingInIt) {
  PandrelImport& manager = OpenManager("cards.crd", TwoCards());
  Click(manager, "cmdImport");
  auto* records = Control<QPlainTextEdit>(manager, "txtFileContents");
  const QString shown = records->toPlainText();
  records->setFocus();
  QTest::keyClick(records, Qt::Key_Tab);
  EXPECT_EQ(manager.focusWidget(), Control<QWidget>(manager, "cmdImport")) << "round to the first";
  records->setFocus();
  QTest::keyClick(records, Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(manager.focusWidget(), Control<QWidget>(manager, "cmdCancel"));
  EXPECT_EQ(records->toPlainText(), shown);
}

// The focus frame shows from the moment a window opens, not only after the first Tab: Qt's styles
// draw it only for a window that has seen a key move the focus.
TEST_F(AccessibleWindows, TheFocusShowsFromTheMomentAWindowOpens) {
  folder().Write("cards.crd", TwoCards());
  FileOpen().Show();
  QWidget* file_open = &FileOpen();
  QWidget* manager = &OpenManager("cards.crd", TwoCards());
  program().OpenSaveAs();
  for (QWidget* opened :
       {file_open, manager, static_cast<QWidget*>(program().Loaded<PandrelImportFileSave>())}) {
    QWidget& window = *opened;
    SCOPED_TRACE(window.objectName().toStdString());
    QCoreApplication::processEvents();
    QWidget* focused = window.focusWidget();
    ASSERT_NE(focused, nullptr);
    QStyleOption option;
    option.initFrom(focused);
    EXPECT_TRUE(option.state & QStyle::State_KeyboardFocusChange);
    EXPECT_TRUE(option.state & QStyle::State_HasFocus || !window.isActiveWindow());
  }
}

// The program's message boxes as a screen reader finds them: an alert named by its title that
// carries its text, with its buttons named.
TEST(AccessibleMessageBox, IsNamedByItsTitleAndCarriesItsText) {
  struct Box {
    const char* name;
    QString text;
    int style;
    QString title;
    QStringList buttons;
  } rows[] = {
      {"information",
       QStringLiteral("Not a Windows 3.1 cardfile"),
       64,
       QStringLiteral("Pandrel Import"),
       {QStringLiteral("OK")}},
      {"retry_cancel",
       QStringLiteral("Drive not ready"),
       69,
       QStringLiteral("Pandrel"),
       {QStringLiteral("Retry"), QStringLiteral("Cancel")}},
      {"question",
       QStringLiteral("Is the follwing text a valid record"),
       35,
       QStringLiteral("Pandrel Manual Import"),
       {QStringLiteral("Yes"), QStringLiteral("No"), QStringLiteral("Cancel")}},
  };
  for (const Box& row : rows) {
    SCOPED_TRACE(row.name);
    bool seen = false;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, &row] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      seen = true;
      QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box);
      ASSERT_NE(accessible, nullptr);
      EXPECT_EQ(accessible->text(QAccessible::Name), row.title);
      EXPECT_TRUE(accessible->role() == QAccessible::AlertMessage ||
                  accessible->role() == QAccessible::Dialog)
          << accessible->role();
      QStringList texts;
      QStringList buttons;
      const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* parent) {
        for (int i = 0; i < parent->childCount(); ++i) {
          QAccessibleInterface* child = parent->child(i);
          (child->role() == QAccessible::Button ? buttons : texts)
              << child->text(QAccessible::Name);
          walk(child);
        }
      };
      walk(accessible);
      EXPECT_TRUE(texts.contains(row.text)) << texts.join(u'|').toStdString();
      for (const QString& button : row.buttons) {
        EXPECT_TRUE(buttons.contains(button)) << button.toStdString();
      }
      QTest::keyClick(box, Qt::Key_Escape);
    });
    poll->start(5);
    forms::MsgBox(row.text, row.style, row.title);
    EXPECT_TRUE(seen);
  }
}

}  // namespace
}  // namespace windows::testing
