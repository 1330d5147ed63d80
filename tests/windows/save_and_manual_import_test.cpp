#include <sys/stat.h>

#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "recording_answers.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::ReadFile;

// Alpha, Beta and Gamma with the texts "one two three", "abcd" and "x": the second text is
// doubtful, the third too short.
std::string ThreeCards() {
  return CardfileBuilder()
      .Card("Alpha", "one two three")
      .Card("Beta", "abcd")
      .Card("Gamma", "x")
      .Build();
}

// The card record file the engine writes for the manual import with these answers.
std::string EngineRecords(const std::filesystem::path& cardfile,
                          std::vector<pandrel::Answer> answers) {
  pandrel::MemoryRecordStore store;
  AnsweringView view(std::move(answers));
  pandrel::ImportContext context(store, view);
  pandrel::ImportFile(pandrel::RunManualImport, cardfile, context);
  return store.bytes();
}

TEST_F(WindowsTest, TheRoadOfOneCardfileThroughTheManualImportToASavedFile) {
  const std::string cardfile =
      CardfileBuilder().Card("Alpha", "first card").Card("Beta", "").Card("Gamma", "three").Build();
  PandrelImport& manager = OpenManager("blank.crd", cardfile);
  Click(manager.cmdImport);
  ASSERT_EQ(boxes_.shown().size(), 1u);  // the long-record message
  Click(manager.cmdCancel);

  boxes_.Answer(forms::msgbox::kYes);  // "three" closed by the next zero: length 6, asked
  Click(manager.cmdManImport);
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].style, 35);
  EXPECT_FALSE(program().pandrelImportHelpMan.IsLoaded());
  EXPECT_TRUE(manager.cmdManImport->isHidden());
  EXPECT_FALSE(manager.PicLogo->isHidden());
  EXPECT_TRUE(manager.cmdSave->isEnabled());
  const std::string expected = EngineRecords(folder().path() / "blank.crd", {pandrel::Answer::Yes});
  ASSERT_EQ(ReadFile(Scratch()), expected);

  Click(manager.cmdSave);
  PandrelImportFileSave* save = program().pandrelImportFileSave.Get();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->txtFileDelete->text(), "filename.pandrel");
  EXPECT_EQ(save->Dir1->Path(), FromPath(folder().path()));
  Click(manager.cmdSave);  // a second click shows the same window
  EXPECT_EQ(program().pandrelImportFileSave.Get(), save);

  std::filesystem::create_directory(folder().path() / "out");
  save->Dir1->SetPath(FromPath(folder().path() / "out"));
  save->txtFileDelete->setText("blank.pandrel");
  Click(save->cmdOkay);

  EXPECT_EQ(ReadFile(folder().path() / "out" / "blank.pandrel"), expected);
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
  EXPECT_FALSE(program().pandrelImport.IsLoaded());
  EXPECT_FALSE(program().pandrelImportFileSave.IsLoaded());
  EXPECT_FALSE(FileOpen().isHidden());
  EXPECT_EQ(FileOpen().File1->FileName(), "blank.crd");
  EXPECT_EQ(boxes_.shown().size(), 2u);
}

// An automatic import of two cards whose result Save as is about to save.
class SaveAsTest : public WindowsTest {
 protected:
  PandrelImportFileSave& ImportAndSaveAs() {
    manager_ = &OpenManager("two.crd", CardfileBuilder().Card("A", "one").Card("B", "two").Build());
    Click(manager_->cmdImport);
    records_ = ReadFile(Scratch());
    Click(manager_->cmdSave);
    return *program().pandrelImportFileSave.Get();
  }

  PandrelImport* manager_ = nullptr;
  std::string records_;  // the scratch file as the import left it
};

TEST_F(SaveAsTest, OkayNeverReplacesAFileAndLosesNothing) {
  PandrelImportFileSave& save = ImportAndSaveAs();

  const struct {
    const char* situation;
    QString name;
  } failures[] = {{"existing file", "taken.pandrel"},
                  {"empty name", ""},
                  {"missing folder", "missing/x.pandrel"}};
  folder().Write("taken.pandrel", "precious");
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.situation);
    const std::size_t before = boxes_.shown().size();
    save.txtFileDelete->setText(failure.name);
    Click(save.cmdOkay);
    ASSERT_EQ(boxes_.shown().size(), before + 1);
    EXPECT_EQ(boxes_.shown().back().text, "File already exists");
    EXPECT_EQ(boxes_.shown().back().title, "Pandrel");
    EXPECT_EQ(boxes_.shown().back().style, 64);
    EXPECT_EQ(ReadFile(Scratch()), records_);
    EXPECT_EQ(ReadFile(folder().path() / "taken.pandrel"), "precious");
    EXPECT_TRUE(program().pandrelImportFileSave.IsLoaded());
    EXPECT_EQ(save.txtFileDelete->text(), failure.name);
    EXPECT_TRUE(program().pandrelImport.IsLoaded());
  }

  // Back deletes the scratch file while Save As stays open: Okay then fails the same way.
  Click(manager_->Picture2);
  save.txtFileDelete->setText("late.pandrel");
  Click(save.cmdOkay);
  EXPECT_EQ(boxes_.shown().back().text, "File already exists");
  EXPECT_FALSE(std::filesystem::exists(folder().path() / "late.pandrel"));
}

TEST_F(SaveAsTest, EscapeClosesTheWindowAsItsCloseBoxDoesWhereverTheFocusIs) {
  const char* const controls[] = {"Dir1", "Drive1", "txtFileDelete", "cmdOkay"};
  for (const char* control : controls) {
    SCOPED_TRACE(control);
    PandrelImportFileSave& save = ImportAndSaveAs();
    save.txtFileDelete->setText("typed.pandrel");
    ASSERT_TRUE(QTest::qWaitForWindowActive(&save));
    auto* focused = save.findChild<QWidget*>(control);
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    QTest::keyClick(focused, Qt::Key_Escape);

    EXPECT_FALSE(program().pandrelImportFileSave.IsLoaded());
    // Nothing else changes: the import stays, ready to be saved.
    EXPECT_EQ(ReadFile(Scratch()), records_);
    EXPECT_EQ(manager_->lblGettingRecord->Caption(), "2 Cards");
    ASSERT_TRUE(program().pandrelImport.IsLoaded());
    EXPECT_TRUE(manager_->cmdSave->isEnabled());
    EXPECT_TRUE(boxes_.shown().empty());
    // The next Save As starts afresh, with the name as designed.
    Click(manager_->cmdSave);
    ASSERT_TRUE(program().pandrelImportFileSave.IsLoaded());
    EXPECT_EQ(program().pandrelImportFileSave.Get()->txtFileDelete->text(), "filename.pandrel");
    program().pandrelImportFileSave.Unload();
    Click(manager_->cmdCancel);
  }
}

TEST_F(SaveAsTest, OkayMovesTheFileToAnotherFileSystem) {
  const std::filesystem::path shm = "/dev/shm";
  struct stat here {
  }, there{};
  if (::stat(folder().path().c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev || ::access(shm.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no writable folder on another file system than " << folder().path();
  }
  PandrelImportFileSave& save = ImportAndSaveAs();
  const std::filesystem::path target =
      shm / ("pandrel-test-" + std::to_string(::getpid()) + ".pandrel");
  save.Dir1->SetPath(FromPath(shm));
  save.txtFileDelete->setText(FromPath(target.filename()));
  Click(save.cmdOkay);
  const std::string moved = std::filesystem::exists(target) ? ReadFile(target) : std::string();
  std::filesystem::remove(target);
  EXPECT_EQ(moved, records_);
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
}

TEST_F(WindowsTest, ManualImportAsksAboutDoubtfulRunsOneAtATime) {
  const std::string cardfile = ThreeCards();
  PandrelImport& manager = OpenManager("three.crd", cardfile);
  boxes_.Answer(forms::msgbox::kYes);
  QStringList shown_at_pulses;
  on_pulse_ = [&] {
    const QString text = manager.txtFileContents->toPlainText();
    if (!text.isEmpty()) shown_at_pulses.push_back(text);
  };
  Click(manager.cmdManImport);
  on_pulse_ = nullptr;

  // Each run taken is shown alone while the scan goes on, then all of them together.
  const std::string one =
      pandrel::messages::ManualRecordBlock(1, std::string("one two three") + '\0');
  const std::string two = pandrel::messages::ManualRecordBlock(2, std::string("abcd") + '\0');
  EXPECT_EQ(shown_at_pulses, QStringList({Shown(one), Shown(two)}));
  EXPECT_EQ(manager.txtFileContents->toPlainText(), Shown(one + two));
  ASSERT_EQ(boxes_.shown().size(), 1u);
  const QString run = QStringLiteral("abcd") + QChar(0);
  EXPECT_EQ(boxes_.shown()[0].text,
            "Is the follwing text a valid record\r\rStarting here>" + run + "<Ending here");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Manual Import: byte  187");
  EXPECT_EQ(boxes_.shown()[0].style, 35);
  EXPECT_EQ(manager.lblGettingRecord->Caption(), "2 Cards");
  EXPECT_TRUE(manager.txtFileContents->toPlainText().contains(QStringLiteral("abcd\u2400")))
      << "the zero byte ending a run is shown, and what follows it too";
  EXPECT_EQ(manager.lblImportFile->Caption(), "three.crd Imported");
  EXPECT_EQ(ReadFile(Scratch()),
            EngineRecords(folder().path() / "three.crd", {pandrel::Answer::Yes}));
  EXPECT_LT(manager.width(), forms::TwipsToPixels(6330));

  // No drops the run; the answer binds only its own run, so the long text is still taken.
  Click(manager.cmdCancel);
  boxes_.Answer(forms::msgbox::kNo);
  Click(manager.cmdManImport);
  EXPECT_EQ(manager.lblGettingRecord->Caption(), "1 Cards");
}

TEST_F(WindowsTest, TipsWindowOpensOnFailureAndClosesWithTheManualImport) {
  PandrelImport& manager = OpenManager(
      "long.crd", CardfileBuilder().Card("A", "one").Card("B", std::string(300, 'x')).Build());
  Click(manager.cmdImport);
  PandrelImportHelpMan* tips = program().pandrelImportHelpMan.Get();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->windowTitle(), "Manual Import Tips");
  EXPECT_EQ(tips->Label1->Caption(),
            "    The manual import process checks the cardfile byte by byte in search for a string "
            "that matches a string size defined by an integer variable.");
  EXPECT_EQ(tips->Label2->Caption(),
            "   A message box will appear if a string between 3 and 10 characters long is "
            "encountered.  If the string is a valid record then click yes to save it, otherwise "
            "click \"No\" to ignore it.");
  EXPECT_EQ(tips->Label3->Caption(),
            "   Please make sure there are NO BLANK CARDS in your *.crd file. If you are unsure, "
            "open the *.crd and check. A blank card can cause invalid results.");

  // Closed by the user, the manual import does not bring it back.
  tips->close();
  EXPECT_FALSE(program().pandrelImportHelpMan.IsLoaded());
  Click(manager.cmdCancel);
  Click(manager.cmdManImport);
  EXPECT_FALSE(program().pandrelImportHelpMan.IsLoaded());

  // Back leaves an open tips window open.
  Click(manager.cmdCancel);
  Click(manager.cmdImport);
  ASSERT_TRUE(program().pandrelImportHelpMan.IsLoaded());
  Click(manager.Picture2);
  EXPECT_TRUE(program().pandrelImportHelpMan.IsLoaded());
}

}  // namespace
}  // namespace windows::testing
