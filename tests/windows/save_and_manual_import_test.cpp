/*
 * Follows a cardfile from the manual import to the saved file, by clicks on the real windows, and
 * checks what Save As, the questions and the tips window do on the way. The import leaves its
 * records in a scratch file, Save As moves that file to the chosen name, and Cancel or Back
 * deletes it, so most tests compare its bytes before and after a step. For the manual import the
 * expected bytes come from ManualRecords, which runs the engine in memory with the same answers.
 * Answers for message boxes have to be queued before the click that raises them, since the import
 * asks while the click is still being handled.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "fault_fixtures.h"
#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "recording_answers.h"
#include "small_cardfiles.h"
#include "table_rows.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::ReadFile;
using pandrel::testing::ReadOnlyMount;
using pandrel::testing::RowName;

using pandrel::testing::AlphaBetaGamma;

// The empty text of "Beta" is what makes the automatic import fail, although no card here is long;
// the same long-record message appears.
TEST_F(WindowsTest, TheRoadOfOneCardfileThroughTheManualImportToASavedFile) {
  const std::string cardfile =
      CardfileBuilder().Card("Alpha", "first card").Card("Beta", "").Card("Gamma", "three").Build();
  PandrelImport& manager = OpenManager("blank.crd", cardfile);
  Click(manager, "cmdImport");
  ASSERT_EQ(boxes_.shown().size(), 1u);  // the long-record message
  Click(manager, "cmdCancel");

  boxes_.Answer(forms::msgbox::kYes);  // "three" closed by the next zero: length 6, asked
  Click(manager, "cmdManImport");
  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].style, 35);
  EXPECT_FALSE(IsLoaded<PandrelImportHelpMan>());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdManImport")->isHidden());
  EXPECT_FALSE(Control<forms::PictureBox>(manager, "PicLogo")->isHidden());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  // The engine gets a single Yes and answers Cancel to any further question, so the bytes agree
  // only if the window asked once and passed the answer on.
  const std::string expected = ManualRecords(folder().path() / "blank.crd", {pandrel::Answer::Yes});
  ASSERT_EQ(ReadFile(Scratch()), expected);

  Click(manager, "cmdSave");
  PandrelImportFileSave* save = program().Loaded<PandrelImportFileSave>();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(Control<QLineEdit>(save, "txtFileDelete")->text(), "filename.pandrel");
  EXPECT_EQ(Control<forms::DirectoryList>(save, "Dir1")->Path(), FromPath(folder().path()));
  Click(manager, "cmdSave");  // a second click shows the same window
  // The same pointer means that the window was reused, so a name already typed there is not lost
  // to a second click.
  EXPECT_EQ(program().Loaded<PandrelImportFileSave>(), save);

  // The folder has to exist before Dir1 is pointed at it. Saving into a subfolder also shows that
  // the target follows Dir1 and not the scratch file's own folder.
  std::filesystem::create_directory(folder().path() / "out");
  Control<forms::DirectoryList>(save, "Dir1")->SetPath(FromPath(folder().path() / "out"));
  Control<QLineEdit>(save, "txtFileDelete")->setText("blank.pandrel");
  Click(save, "cmdOkay");

  EXPECT_EQ(ReadFile(folder().path() / "out" / "blank.pandrel"), expected);
  // A successful save moves the scratch file rather than copying it, closes both windows and
  // returns to the file selection, with no message: the box count below is still two.
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
  EXPECT_FALSE(IsLoaded<PandrelImport>());
  EXPECT_FALSE(IsLoaded<PandrelImportFileSave>());
  EXPECT_FALSE(FileOpen().isHidden());
  EXPECT_EQ(Control<forms::FileList>(FileOpen(), "File1")->FileName(), "blank.crd");
  EXPECT_EQ(boxes_.shown().size(), 2u);
}

// The scratch file is the one the import manager's load chose, even after something else made
// another folder the current directory: a file of the same name there is never touched.
TEST_F(WindowsTest, ImportCancelAndSaveKeepToTheScratchFileTheLoadChose) {
  PandrelImport& manager =
      OpenManager("one.crd", CardfileBuilder().Card("Alpha", "first card").Build());
  const TempFolder elsewhere;
  const std::filesystem::path decoy = elsewhere.Write("pandrel.tmp", "not ours");
  // From here on a scratch file named relative to the current directory would resolve to the
  // decoy, so an import, a Cancel or a save that used such a name would change or delete it.
  std::filesystem::current_path(elsewhere.path());

  Click(manager, "cmdImport");
  ASSERT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  const std::string records = ReadFile(Scratch());
  Click(manager, "cmdCancel");
  EXPECT_FALSE(std::filesystem::exists(Scratch()));

  Click(manager, "cmdImport");
  // The second import has to write to the same place again after Cancel deleted the file, and the
  // same cardfile gives the same bytes.
  EXPECT_EQ(ReadFile(Scratch()), records);
  Click(manager, "cmdSave");
  PandrelImportFileSave* save = program().Loaded<PandrelImportFileSave>();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(Control<forms::DirectoryList>(save, "Dir1")->Path(), FromPath(folder().path()))
      << "Save As starts where the scratch file lies, not in the current directory";
  Control<forms::DirectoryList>(save, "Dir1")->SetPath(FromPath(folder().path()));
  Control<QLineEdit>(save, "txtFileDelete")->setText("one.pandrel");
  Click(save, "cmdOkay");

  EXPECT_EQ(boxes_.shown().size(), 0u);
  EXPECT_EQ(ReadFile(folder().path() / "one.pandrel"), records);
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
  EXPECT_EQ(ReadFile(decoy), "not ours");
}

// An automatic import of two cards whose result Save as is about to save.
class SaveAsTest : public WindowsTest {
 protected:
  // Reads the scratch file before Save as is clicked, so records_ holds what the import wrote,
  // whatever the save does later. The result is dereferenced unchecked: the click must have opened
  // the window, and the reference is good only until that window is unloaded.
  PandrelImportFileSave& ImportAndSaveAs() {
    manager_ = &OpenManager("two.crd", CardfileBuilder().Card("A", "one").Card("B", "two").Build());
    Click(manager_, "cmdImport");
    records_ = ReadFile(Scratch());
    Click(manager_, "cmdSave");
    return *program().Loaded<PandrelImportFileSave>();
  }

  // Set anew by each ImportAndSaveAs, and not to be used once Back has unloaded that window.
  PandrelImport* manager_ = nullptr;
  std::string records_;  // the scratch file as the import left it
};

// What stands in the way of a save, and what the user is told: "File already exists" only when
// something of that name is there, otherwise the target and the reason.
enum class Before { Nothing, FileWritten, FolderReadOnly, BackClicked };
// One row of the table: the obstacle to set up, the name to type and the reason to expect. An
// error of 0 selects the "File already exists" message; any other value selects the target
// followed by the system's text.
struct SaveFailure {
  const char* name;
  Before before;
  const char* typed;  // in the test's folder
  int error;  // the system's reason, 0 where the file exists; a read-only mount gives its own
};

class SaveAsFailure : public SaveAsTest, public ::testing::WithParamInterface<SaveFailure> {};

TEST_P(SaveAsFailure, OkayNeverReplacesAFileLosesNothingAndSaysWhy) {
  const SaveFailure& failure = GetParam();
  // A copy, because the read-only folder's reason is known only at run time: EACCES for an
  // ordinary user, EROFS where a mount has to be used.
  int error = failure.error;
  // Declared outside the switch so that the mount lasts through the click and the checks instead
  // of ending with its case.
  std::optional<ReadOnlyMount> mount;
  PandrelImportFileSave& save = ImportAndSaveAs();
  folder().Write("taken.pandrel", "precious");
  switch (failure.before) {
    case Before::Nothing:
    // Needs no work of its own, since taken.pandrel is written for each row just above. That way
    // the rows which fail for another reason also check that it stays "precious".
    case Before::FileWritten:
      break;
    case Before::FolderReadOnly: {
      const std::filesystem::path locked = folder().path() / "locked";
      std::filesystem::create_directory(locked);
      // Replaces the whole mode: the owner may list and enter the folder but not create a file in
      // it.
      std::filesystem::permissions(
          locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      // Root writes in it all the same; a read-only mount keeps root out too, for its own reason.
      if (::faccessat(AT_FDCWD, locked.c_str(), W_OK, AT_EACCESS) == 0) {
        // Reached when the process can write in spite of the mode. AT_EACCESS makes the question
        // about the effective user, the one that counts when a file is created, where plain
        // access() would ask about the real one.
        mount.emplace(locked);
        if (!mount->bound()) {
          GTEST_SKIP() << "neither permissions nor a read-only mount keep this process out of a "
                          "folder: "
                       << mount->error();
        }
        // A mount that is there but still writable would let the save succeed, so this is a
        // failure and not a reason to skip.
        ASSERT_TRUE(mount->read_only()) << mount->error();
        error = EROFS;
      }
      break;
    }
    case Before::BackClicked:
      // Back deletes the scratch file while Save As stays open.
      Click(manager_, "Picture2");
      break;
  }
  const QString name = QString::fromUtf8(failure.typed);
  // Built by joining strings, so that an empty name gives the folder's path with a slash at its
  // end, which names the folder itself.
  const QString target = FromPath(folder().path()) + u'/' + name;
  Control<QLineEdit>(save, "txtFileDelete")->setText(name);
  Click(save, "cmdOkay");

  QString expected = QStringLiteral("File already exists");
  // "missing/x.pandrel" gives the target, a colon and the text for ENOENT. After Back it is the
  // source that is missing, so the scratch file's path stands between the target and the reason:
  // "late.pandrel" gives target, scratch file, then the text for ENOENT.
  if (error != 0) {
    expected = target + QStringLiteral(": ");
    if (failure.before == Before::BackClicked)
      expected += FromPath(Scratch()) + QStringLiteral(": ");
    expected += QString::fromUtf8(std::strerror(error));
  }
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown().back().text.toStdString(), expected.toStdString());
  EXPECT_EQ(boxes_.shown().back().title, "Pandrel");
  EXPECT_EQ(boxes_.shown().back().style, 64);
  EXPECT_EQ(ReadFile(folder().path() / "taken.pandrel"), "precious");
  // Left out where the error is 0, because there the target is bound to exist: it is taken.pandrel
  // or the folder itself.
  if (error != 0) {
    EXPECT_FALSE(std::filesystem::exists(ToPath(target)));
  }
  // The window stays open with the typed name in place, so the user can correct it and click Okay
  // again.
  EXPECT_TRUE(IsLoaded<PandrelImportFileSave>());
  EXPECT_EQ(Control<QLineEdit>(save, "txtFileDelete")->text(), name);
  // After Back there is no scratch file left to compare. In the other rows a failed save must
  // leave the import whole, so that it can be saved elsewhere.
  if (failure.before == Before::BackClicked) {
    EXPECT_FALSE(std::filesystem::exists(Scratch()));
  } else {
    EXPECT_EQ(ReadFile(Scratch()), records_);
    EXPECT_TRUE(IsLoaded<PandrelImport>());
  }
}

// The EACCES row holds the ordinary user's reason and the test body swaps it for EROFS where
// needed. The "missing" folder is not created anywhere; creating it would turn that row into a
// successful save.
INSTANTIATE_TEST_SUITE_P(
    Table, SaveAsFailure,
    ::testing::Values(
        SaveFailure{"existing_file", Before::FileWritten, "taken.pandrel", 0},
        // An empty name leaves the folder's own path, and the folder is there.
        SaveFailure{"empty_name", Before::Nothing, "", 0},
        SaveFailure{"missing_folder", Before::Nothing, "missing/x.pandrel", ENOENT},
        SaveFailure{"read_only_folder", Before::FolderReadOnly, "locked/x.pandrel", EACCES},
        SaveFailure{"scratch_file_gone", Before::BackClicked, "late.pandrel", ENOENT}),
    RowName());

TEST_F(SaveAsTest, EscapeClosesTheWindowAsItsCloseBoxDoesWhereverTheFocusIs) {
  const char* const controls[] = {"Dir1", "Drive1", "txtFileDelete", "cmdOkay"};
  for (const char* control : controls) {
    SCOPED_TRACE(control);
    PandrelImportFileSave& save = ImportAndSaveAs();
    Control<QLineEdit>(save, "txtFileDelete")->setText("typed.pandrel");
    // Qt gives a widget the keyboard focus only in an active window, so setFocus below would
    // otherwise have no effect yet.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&save, kWindowShownTimeout));
    // The four controls are of different classes, so they are looked up as plain QWidget by object
    // name.
    auto* focused = save.findChild<QWidget*>(control);
    ASSERT_NE(focused, nullptr);
    focused->setFocus();
    // The key goes to the control itself, which might keep Escape for its own use; the window
    // closes only if the key gets past it. The reference save must not be used after this line.
    QTest::keyClick(focused, Qt::Key_Escape);

    EXPECT_FALSE(IsLoaded<PandrelImportFileSave>());
    // Nothing else changes: the import stays, ready to be saved.
    EXPECT_EQ(ReadFile(Scratch()), records_);
    EXPECT_EQ(Control<forms::Label>(manager_, "lblGettingRecord")->Caption(), "2 Cards");
    ASSERT_TRUE(IsLoaded<PandrelImport>());
    EXPECT_TRUE(Control<QPushButton>(manager_, "cmdSave")->isEnabled());
    EXPECT_TRUE(boxes_.shown().empty());
    // The next Save As starts afresh, with the name as designed.
    Click(manager_, "cmdSave");
    ASSERT_TRUE(IsLoaded<PandrelImportFileSave>());
    // "typed.pandrel" from the closed window is not remembered.
    EXPECT_EQ(
        Control<QLineEdit>(program().Loaded<PandrelImportFileSave>(), "txtFileDelete")->text(),
        "filename.pandrel");
    // Closes the second window and throws the import away, so the next control starts without a
    // scratch file or an open Save As.
    program().Loaded<PandrelImportFileSave>()->Unload();
    Click(manager_, "cmdCancel");
  }
}

// A rename cannot cross file systems; it fails with EXDEV. Here the save has to copy the bytes and
// then delete the scratch file, and both halves are checked.
TEST_F(SaveAsTest, OkayMovesTheFileToAnotherFileSystem) {
  const std::filesystem::path shm = "/dev/shm";
  struct stat here {
  }, there{};
  // Equal device numbers mean one file system, where a plain rename would do and the test would
  // prove nothing. The devices are compared only after both stat calls have succeeded.
  if (::stat(folder().path().c_str(), &here) != 0 || ::stat(shm.c_str(), &there) != 0 ||
      here.st_dev == there.st_dev || ::access(shm.c_str(), W_OK) != 0) {
    GTEST_SKIP() << "no writable folder on another file system than " << folder().path();
  }
  PandrelImportFileSave& save = ImportAndSaveAs();
  // The folder is shared with other processes, so the process number keeps two runs apart. Okay
  // refuses to replace a file, so a clash of names would make the save fail.
  const std::filesystem::path target =
      shm / ("pandrel-test-" + std::to_string(::getpid()) + ".pandrel");
  Control<forms::DirectoryList>(save, "Dir1")->SetPath(FromPath(shm));
  Control<QLineEdit>(save, "txtFileDelete")->setText(FromPath(target.filename()));
  Click(save, "cmdOkay");
  // Reads and removes the file before any check, so nothing stays behind in the shared folder. A
  // missing target counts as empty text and fails the comparison below.
  const std::string moved = std::filesystem::exists(target) ? ReadFile(target) : std::string();
  std::filesystem::remove(target);
  EXPECT_EQ(moved, records_);
  EXPECT_FALSE(std::filesystem::exists(Scratch()));
}

TEST_F(WindowsTest, ManualImportAsksAboutDoubtfulRunsOneAtATime) {
  const std::string cardfile = AlphaBetaGamma();
  PandrelImport& manager = OpenManager("three.crd", cardfile);
  boxes_.Answer(forms::msgbox::kYes);
  QStringList shown_at_pulses;
  // Pulses at which the text box is empty are left out, so the list holds just the moments when a
  // run was on show.
  on_pulse_ = [&] {
    const QString text = Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText();
    if (!text.isEmpty()) shown_at_pulses.push_back(text);
  };
  Click(manager, "cmdManImport");
  on_pulse_ = nullptr;

  // Each run taken is shown alone while the scan goes on, then all of them together.
  const std::string one =
      pandrel::messages::ManualRecordBlock(1, std::string("one two three") + '\0');
  const std::string two = pandrel::messages::ManualRecordBlock(2, std::string("abcd") + '\0');
  // Compared as a whole, so the order counts and so does the number: each run is on show at
  // exactly one pulse. The combined text appears only after the last of them.
  EXPECT_EQ(shown_at_pulses, QStringList({Shown(one), Shown(two)}));
  EXPECT_EQ(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText(), Shown(one + two));
  // Lengths include the closing zero. "one two three" makes 14 and is taken without a question;
  // "abcd" makes 5, within the 3 to 10 that the tips window names, and is asked about.
  ASSERT_EQ(boxes_.shown().size(), 1u);
  // The zero is added as a QChar because a string literal would not carry it reliably. The
  // question shows the run with its raw zero, while the text box shows a lozenge in its place.
  const QString run = QStringLiteral("abcd") + QChar(0);
  EXPECT_EQ(boxes_.shown()[0].text,
            "Is the follwing text a valid record\r\rStarting here>" + run + "<Ending here");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Manual Import: byte  187");
  EXPECT_EQ(boxes_.shown()[0].style, 35);
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "2 Cards");
  EXPECT_TRUE(Control<QPlainTextEdit>(manager, "txtFileContents")
                  ->toPlainText()
                  .contains(QStringLiteral("abcd\u25CA")))
      << "the zero byte ending a run is shown, and what follows it too";
  EXPECT_EQ(Control<forms::Label>(manager, "lblImportFile")->Caption(), "three.crd Imported");
  EXPECT_EQ(ReadFile(Scratch()),
            ManualRecords(folder().path() / "three.crd", {pandrel::Answer::Yes}));
  EXPECT_LT(manager.width(), forms::TwipsToPixels(6330));

  // No drops the run; the answer binds only its own run, so the long text is still taken.
  Click(manager, "cmdCancel");
  boxes_.Answer(forms::msgbox::kNo);
  Click(manager, "cmdManImport");
  // With the doubtful run dropped only the 14-byte text is left. The caption keeps its plural even
  // for one.
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->Caption(), "1 Cards");
}

TEST_F(WindowsTest, TipsWindowOpensOnFailureAndClosesWithTheManualImport) {
  PandrelImport& manager = OpenManager(
      "long.crd", CardfileBuilder().Card("A", "one").Card("B", std::string(300, 'x')).Build());
  Click(manager, "cmdImport");
  PandrelImportHelpMan* tips = program().Loaded<PandrelImportHelpMan>();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(tips->windowTitle(), "Manual Import Tips");
  // The captions are compared to the letter, including the spaces they start with.
  EXPECT_EQ(Control<forms::Label>(tips, "Label1")->Caption(),
            "    The manual import process checks the cardfile byte by byte in search for a string "
            "that matches a string size defined by an integer variable.");
  EXPECT_EQ(Control<forms::Label>(tips, "Label2")->Caption(),
            "   A message box will appear if a string between 3 and 10 characters long is "
            "encountered.  If the string is a valid record then click yes to save it, otherwise "
            "click \"No\" to ignore it.");
  EXPECT_EQ(Control<forms::Label>(tips, "Label3")->Caption(),
            "   Please make sure there are NO BLANK CARDS in your *.crd file. If you are unsure, "
            "open the *.crd and check. A blank card can cause invalid results.");

  // Closed by the user, the manual import does not bring it back.
  tips->close();
  EXPECT_FALSE(IsLoaded<PandrelImportHelpMan>());
  Click(manager, "cmdCancel");
  Click(manager, "cmdManImport");
  // The manual import closes a tips window that is open but never opens one; only a failed
  // automatic import does that, as the next steps show.
  EXPECT_FALSE(IsLoaded<PandrelImportHelpMan>());

  // Back leaves an open tips window open.
  Click(manager, "cmdCancel");
  Click(manager, "cmdImport");
  ASSERT_TRUE(IsLoaded<PandrelImportHelpMan>());
  Click(manager, "Picture2");
  // Back unloads the manager but leaves the tips alone, so that window has to be able to outlive
  // the one whose failure opened it.
  EXPECT_TRUE(IsLoaded<PandrelImportHelpMan>());
}

}  // namespace
}  // namespace windows::testing
