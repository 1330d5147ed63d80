/*
 * Drives the cardfile selection window through its controls and through OpenCardfile, and checks
 * which path the program gets, which message appears and whether the import manager loads. A
 * folder set in Dir1 carries over to File1, and cmdOpen joins the two into the import path. A file
 * that passes the signature check hides the selection and loads the manager; a refused one leaves
 * the selection in view. The fixture's boxes_ collects the messages in the order they came, so the
 * tests read them by index and clear them between rounds.
 */
#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QTest>
#include <cerrno>
#include <cstring>

#include "forms/volumes.h"
#include "windows/pandrel_import_file_save.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

// Volumes that are temporary folders, one of which can be taken out of its drive.
class FakeVolumes final : public forms::VolumeService {
 public:
  // Both roots get a trailing slash here, so the text from floppy() matches the root in Volumes()
  // and IsReady() character for character. A root passed without the slash would count as ready.
  FakeVolumes(const QString& system, const QString& floppy)
      : system_(system + "/"), floppy_(floppy + "/") {}
  // The floppy stays in the list even while it is out of its drive. Only IsReady tells the two
  // states apart, so a test can choose the drive and then meet the failure.
  QList<forms::Volume> Volumes() const override {
    return {{system_, QStringLiteral("system")}, {floppy_, QStringLiteral("floppy")}};
  }
  bool IsReady(const QString& root) const override { return root != floppy_ || floppy_ready; }
  QString floppy() const { return floppy_; }
  // Read afresh at each IsReady call, so a test can put the disk in halfway through by setting it.
  bool floppy_ready = false;

 private:
  QString system_, floppy_;
};

// A cardfile of the same name lies in the test folder and in DATA, so a path built from the wrong
// folder would still open a file. Only the comparison of the whole path tells the two apart.
TEST_F(WindowsTest, SelectBuildsThePathAndOpensTheManagerForACardfile) {
  const std::string cardfile = CardfileBuilder().Card("Alpha", "one").Build();
  folder().Write("ADDRESS.CRD", cardfile);
  std::filesystem::create_directory(folder().path() / "DATA");
  folder().Write("DATA/ADDRESS.CRD", cardfile);

  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  Control<forms::DirectoryList>(window, "Dir1")->SetPath(FromPath(folder().path() / "DATA"));
  // File1 is given no path of its own in this test; it has to follow Dir1.
  ASSERT_EQ(Control<forms::FileList>(window, "File1")->count(), 1);
  Control<forms::FileList>(window, "File1")->setCurrentRow(0);
  Click(window, "cmdOpen");
  EXPECT_EQ(program().ImportPath(), FromPath(folder().path() / "DATA" / "ADDRESS.CRD"));
  EXPECT_TRUE(window.isHidden());
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Control<forms::Label>(Manager(), "lblImportFile")->Caption(),
            "File to Import: ADDRESS.CRD");
  EXPECT_TRUE(boxes_.shown().empty());
}

// Names as old media and careless scripts leave them: Latin-1 bytes, a line break.
TEST_F(WindowsTest, EveryNameTheFileSystemHasIsListedOnOneLineAndImports) {
  // Two cards, so that the "2 Cards" caption and the size of the saved file both show that neither
  // was lost.
  const std::string cardfile = CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Build();
  // The byte 0xFF occurs nowhere in valid UTF-8, so a name decoded and encoded again as plain
  // UTF-8 would no longer find this file.
  folder().Write("bad\377name.crd", cardfile);
  folder().Write("new\nline.crd", cardfile);
  // 0xE9 would open a three-byte sequence in UTF-8, but the name ends there. This puts an
  // undecodable byte in the folder part of the path, where the case above has it in the file part.
  std::filesystem::create_directory(folder().path() / "caf\351");
  folder().Write("caf\351/inner.crd", cardfile);

  // Each name is kept twice: the bytes on disk, and the line a list shows for them. An empty
  // folder_line means the row stays in the test folder.
  struct Row {
    const char* name;
    std::filesystem::path folder;  // opened in the directory list by its line
    QString folder_line;
    std::string file;
    // The doubled backslash is one character on screen: the byte 0xFF shows as a backslash and the
    // octal digits 377, the line break as a backslash and the letter n.
    QString file_line;
  };
  const Row rows[] = {
      {"Latin-1 file", folder().path(), QString(), "bad\377name.crd", "bad\\377name.crd"},
      {"line break", folder().path(), QString(), "new\nline.crd", "new\\nline.crd"},
      {"Latin-1 folder", folder().path() / "caf\351", "caf\\351", "inner.crd", "inner.crd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The row before ends with the selection hidden and the manager loaded, so each row starts the
    // program anew.
    StartProgram();
    PandrelImportFileOpen& window = FileOpen();
    window.Show();
    auto* folders = Control<forms::DirectoryList>(window, "Dir1");
    folders->SetPath(FromPath(folder().path()));
    if (!row.folder_line.isEmpty()) {
      const auto lines = folders->findItems(row.folder_line, Qt::MatchExactly);
      ASSERT_EQ(lines.size(), 1);
      folders->setCurrentItem(lines.front());
      // The folder is entered from its line by keyboard, not through SetPath, so the list itself
      // has to get from the escaped text back to the real bytes.
      QTest::keyClick(folders, Qt::Key_Return);
    }
    auto* files = Control<forms::FileList>(window, "File1");
    // The test folder holds both odd files at once, so a count of rows would prove nothing.
    // Looking for the exact escaped text also fails when a name is listed raw or with a
    // replacement character.
    const auto lines = files->findItems(row.file_line, Qt::MatchExactly);
    ASSERT_EQ(lines.size(), 1) << "listed once, on one line";
    files->setCurrentItem(lines.front());
    Click(window, "cmdOpen");
    EXPECT_TRUE(boxes_.shown().empty());
    // Compared as file system paths, so the escaped text taken for a file name would fail here
    // even though the captions look right.
    EXPECT_EQ(ToPath(program().ImportPath()), row.folder / row.file) << "opened by its bytes";
    ASSERT_NE(Manager(), nullptr);
    EXPECT_EQ(Control<forms::Label>(Manager(), "lblImportFile")->Caption(),
              "File to Import: " + row.file_line);
    Click(Manager(), "cmdImport");
    EXPECT_TRUE(boxes_.shown().empty());
    EXPECT_EQ(Control<forms::Label>(Manager(), "lblGettingRecord")->Caption(), "2 Cards");
    EXPECT_EQ(Control<forms::Label>(Manager(), "lblImportFile")->Caption(),
              row.file_line + " Imported");

    // Saved into the same folder, chosen in Save As by its line as the user sees it.
    Click(Manager(), "cmdSave");
    const auto* save = program().Loaded<PandrelImportFileSave>();
    ASSERT_NE(save, nullptr);
    auto* save_folders = Control<forms::DirectoryList>(save, "Dir1");
    // Rows without a folder line press nothing here, so for them Save As must already stand on the
    // folder the cardfile came from, or the size check below finds no file.
    if (!row.folder_line.isEmpty()) {
      const auto save_lines = save_folders->findItems(row.folder_line, Qt::MatchExactly);
      ASSERT_EQ(save_lines.size(), 1);
      save_folders->setCurrentItem(save_lines.front());
      QTest::keyClick(save_folders, Qt::Key_Return);
    }
    // Built from the bytes and not from the escaped line, so the saved file's name holds the same
    // odd byte or line break as the imported one.
    const std::string saved = row.file + ".pandrel";
    Control<QLineEdit>(save, "txtFileDelete")->setText(FromPath(saved));
    Click(save, "cmdOkay");
    EXPECT_TRUE(boxes_.shown().empty());
    // Two cards give 2 * 332 = 664 bytes. file_size throws when the file is missing, so a name
    // saved in its escaped form fails the test as well.
    EXPECT_EQ(std::filesystem::file_size(row.folder / saved), 2 * 332u);
  }

  // And as the command line names it: the window is given the name's own bytes.
  StartProgram();
  FileOpen().Show();
  FileOpen().OpenCardfile(FromPath(folder().path() / "bad\377name.crd"));
  EXPECT_TRUE(boxes_.shown().empty());
  ASSERT_NE(Manager(), nullptr);
  // The path went in as bytes, yet the row selected for it carries the escaped text.
  EXPECT_EQ(Control<forms::FileList>(FileOpen(), "File1")->currentItem()->text(),
            "bad\\377name.crd");
}

// A folder that cannot be opened leaves both lists on the folder they show, so that Select takes
// a file of the folder on screen.
TEST_F(WindowsTest, AFolderThatCannotBeOpenedSaysSoAndTheListsStayTogether) {
  folder().Write("here.crd", CardfileBuilder().Card("Alpha", "one").Build());
  std::filesystem::create_directory(folder().path() / "gone");
  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  auto* folders = Control<forms::DirectoryList>(window, "Dir1");
  folders->SetPath(FromPath(folder().path()));
  // The order matters: the folder must exist when SetPath lists it and be gone before Return, so
  // that the list offers a line that no longer leads anywhere.
  std::filesystem::remove(folder().path() / "gone");
  const auto lines = folders->findItems(QStringLiteral("gone"), Qt::MatchExactly);
  ASSERT_EQ(lines.size(), 1);
  folders->setCurrentItem(lines.front());
  QTest::keyClick(folders, Qt::Key_Return);

  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text,
            FromPath(folder().path() / "gone") + ": " + std::strerror(ENOENT));
  // The current line is back on the folder shown, named by the last part of its path, and no
  // longer on the "gone" line that was chosen.
  EXPECT_EQ(folders->currentItem()->text(), FromPath(folder().path().filename()));
  auto* files = Control<forms::FileList>(window, "File1");
  EXPECT_EQ(files->Path(), folders->Path());
  ASSERT_EQ(files->count(), 1);
}

// Every window and every message box carries the program's icon, Save As too.
TEST_F(WindowsTest, EveryWindowCarriesTheProgramsIcon) {
  // Without this, the comparisons below could pass with no icon at all, since null icons share the
  // same cache key.
  ASSERT_FALSE(QApplication::windowIcon().isNull());
  OpenManager("a.crd", CardfileBuilder().Card("Alpha", "one").Build());
  program().OpenSaveAs();
  const auto* save = program().Loaded<PandrelImportFileSave>();
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(save->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
  // The casts give both pointers one type; the two windows are of different classes, and the
  // braced list could not be deduced otherwise.
  for (const QWidget* window :
       {static_cast<const QWidget*>(&FileOpen()), static_cast<const QWidget*>(Manager())}) {
    EXPECT_FALSE(window->windowIcon().isNull()) << window->objectName().toStdString();
  }
  const QMessageBox box;
  EXPECT_EQ(box.windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
}

TEST_F(WindowsTest, SelectWithoutAFileChangesNothing) {
  folder().Write("a.crd", CardfileBuilder().Build());
  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  Control<forms::DirectoryList>(window, "Dir1")->SetPath(FromPath(folder().path()));
  // The folder does hold a cardfile, but no row was made current. It is the missing selection that
  // must do nothing, without even a message.
  Click(window, "cmdOpen");
  EXPECT_FALSE(window.isHidden());
  EXPECT_FALSE(IsLoaded<PandrelImport>());
  EXPECT_TRUE(boxes_.shown().empty());
}

TEST_F(WindowsTest, SelectRefusesAFileWithoutTheSignature) {
  folder().Write("records.crd", pandrel::testing::TitleRecord("Saved cards, not MGC at the start"));
  Select("records.crd");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Not a Windows 3.1 cardfile");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Import");
  EXPECT_EQ(boxes_.shown()[0].style, 64);
  // A refusal has to come before the selection is hidden and before the manager is loaded, so the
  // user can pick another file at once.
  EXPECT_FALSE(FileOpen().isHidden());
  EXPECT_FALSE(IsLoaded<PandrelImport>());
}

TEST_F(WindowsTest, OpeningACardfileByNameSelectsItAndBackReturnsToIt) {
  std::filesystem::create_directory(folder().path() / "DATA");
  // A second cardfile in the folder makes the later check of FileName meaningful: with two rows,
  // the right one has to be selected.
  folder().Write("DATA/other.crd", CardfileBuilder().Card("Other", "two").Build());
  folder().Write("DATA/ADDRESS.CRD", CardfileBuilder().Card("Alpha", "one").Build());
  const QString folder_name = FromPath(folder().path() / "DATA");

  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  window.OpenCardfile(folder_name + "/ADDRESS.CRD");
  EXPECT_TRUE(boxes_.shown().empty());
  EXPECT_EQ(program().ImportPath(), folder_name + "/ADDRESS.CRD");
  EXPECT_TRUE(window.isHidden());
  ASSERT_NE(Manager(), nullptr);
  EXPECT_TRUE(Manager()->isVisible());
  EXPECT_EQ(Control<forms::Label>(Manager(), "lblImportFile")->Caption(),
            "File to Import: ADDRESS.CRD");

  Click(Manager(), "Picture2");
  EXPECT_FALSE(IsLoaded<PandrelImport>());
  EXPECT_TRUE(window.isVisible());
  // The test never set Dir1 or File1; OpenCardfile moved both to the file's folder, and they are
  // still there after the way back.
  EXPECT_EQ(Control<forms::DirectoryList>(window, "Dir1")->Path(), folder_name);
  EXPECT_EQ(Control<forms::FileList>(window, "File1")->Path(), folder_name);
  EXPECT_EQ(Control<forms::FileList>(window, "File1")->count(), 2);
  EXPECT_EQ(Control<forms::FileList>(window, "File1")->FileName(), "ADDRESS.CRD");
}

// Named on the command line, a file the list would not show is still the one imported.
TEST_F(WindowsTest, OpeningACardfileByNameTakesItWhereTheListLeavesItOut) {
  folder().Write("cards.bak", CardfileBuilder().Card("Alpha", "one").Build());
  PandrelImportFileOpen& window = FileOpen();
  window.Show();
  window.OpenCardfile(FromPath(folder().path() / "cards.bak"));
  EXPECT_TRUE(boxes_.shown().empty());
  ASSERT_NE(Manager(), nullptr);
  EXPECT_EQ(Control<forms::Label>(Manager(), "lblImportFile")->Caption(),
            "File to Import: cards.bak");
  // FileName gives the name although the list leaves the file out, so it cannot be taken for the
  // text of a listed row.
  EXPECT_EQ(Control<forms::FileList>(window, "File1")->FileName(), "cards.bak");
}

// A file named on the command line meets the same check as one selected in the window, with
// the same message, and the selection stays open after it.
TEST_F(WindowsTest, OpeningByNameRefusesWhatSelectRefusesWithTheSameMessage) {
  struct Case {
    const char* name;
    std::string bytes;
    // The file must exist to be listed and selected, then vanish before cmdOpen, so that the
    // selection meets the same missing file as the path given by name.
    bool deleted_after_listing;
    int error;  // the system's reason after the path where the message names the file, or 0
  };
  const Case cases[] = {
      {"records.crd", pandrel::testing::TitleRecord("Saved cards, not MGC"), false, 0},
      {"empty.crd", "", false, 0},
      {"gone.crd", CardfileBuilder().Card("Alpha", "one").Build(), true, ENOENT},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const auto path = folder().path() / row.name;
    folder().Write(row.name, row.bytes);
    PandrelImportFileOpen& window = FileOpen();
    window.Show();
    auto* folders = Control<forms::DirectoryList>(window, "Dir1");
    auto* files = Control<forms::FileList>(window, "File1");
    folders->SetPath(FromPath(folder().path()));
    files->SetPath(folders->Path());  // the folder is the same, so no Change lists it
    const auto items = files->findItems(row.name, Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1);
    files->setCurrentItem(items.front());
    if (row.deleted_after_listing) std::filesystem::remove(path);
    Click(window, "cmdOpen");
    ASSERT_EQ(boxes_.shown().size(), 1u);

    // The box from cmdOpen is kept, so index 0 is the window's message and index 1 the one for the
    // name.
    window.OpenCardfile(FromPath(path));
    ASSERT_EQ(boxes_.shown().size(), 2u);
    const auto& through_window = boxes_.shown()[0];
    const auto& by_name = boxes_.shown()[1];
    EXPECT_EQ(by_name.text, through_window.text);
    EXPECT_EQ(by_name.title, through_window.title);
    EXPECT_EQ(by_name.style, through_window.style);
    EXPECT_EQ(by_name.text, row.error == 0 ? QStringLiteral("Not a Windows 3.1 cardfile")
                                           : FromPath(path) + ": " + std::strerror(row.error));
    EXPECT_EQ(by_name.title, "Pandrel Import");
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(IsLoaded<PandrelImport>());
    // Leaves the folder empty of this row's file. For gone.crd there is nothing left to remove,
    // which std::filesystem::remove reports as false and not as an error.
    std::filesystem::remove(path);
    boxes_.Clear();
  }

  // In a folder that is not there, the lists stay where they were.
  const QString listed = Control<forms::DirectoryList>(FileOpen(), "Dir1")->Path();
  const QString gone = FromPath(folder().path() / "no-such-folder" / "gone.crd");
  FileOpen().OpenCardfile(gone);
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, gone + ": " + std::strerror(ENOENT));
  EXPECT_EQ(Control<forms::DirectoryList>(FileOpen(), "Dir1")->Path(), listed);
  EXPECT_TRUE(FileOpen().isVisible());
  EXPECT_FALSE(IsLoaded<PandrelImport>());
}

TEST_F(WindowsTest, ADriveThatIsNotReadyCanBeRetriedOrGivenUp) {
  const TempFolder floppy;
  FakeVolumes volumes(FromPath(folder().path()), FromPath(floppy.path()));
  // Declared after volumes and so destroyed before it, while the object it was given still exists.
  forms::ScopedVolumeService scoped(volumes);
  PandrelImportFileOpen& window = FileOpen();
  window.Show();

  // Retry after the disk went in: the lists move to it.
  boxes_.Answer(forms::msgbox::kRetry);
  Control<forms::DriveList>(program().Loaded<PandrelImportFileOpen>(), "Drive1")
      ->SetDrive(volumes.floppy());
  // The first attempt failed and asked; the scripted Retry finds the drive still out, and the
  // unscripted second question gives up.
  ASSERT_GE(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, "Drive not ready");
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel");
  EXPECT_EQ(boxes_.shown()[0].style, 64 + 5);
  // Giving up puts the drive list back on the volume of the test folder, not on the floppy that
  // was asked for.
  EXPECT_EQ(Control<forms::DriveList>(window, "Drive1")->Drive(),
            forms::VolumeOf(FromPath(folder().path())));

  volumes.floppy_ready = true;
  Control<forms::DriveList>(window, "Drive1")->SetDrive(volumes.floppy());
  // Now the same choice goes through, and the new root reaches Dir1 and, through it, File1.
  EXPECT_EQ(Control<forms::DirectoryList>(window, "Dir1")->Path(), volumes.floppy());
  EXPECT_EQ(Control<forms::FileList>(window, "File1")->Path(),
            Control<forms::DirectoryList>(window, "Dir1")->Path());
}

TEST_F(WindowsTest, ClosingTheSelectionEndsTheProgramUnlessAnotherWindowIsLoaded) {
  int ended = 0;
  forms::SetLastFormUnloadedHandler([&ended] { ++ended; });
  FileOpen().Show();
  // The tips window keeps one form loaded, so closing the selection must not yet count as the end:
  // ended stays 0 until the tips close too, then becomes exactly 1.
  program().ShowTips();
  FileOpen().close();
  EXPECT_FALSE(IsLoaded<PandrelImportFileOpen>());
  EXPECT_EQ(ended, 0);
  program().Loaded<PandrelImportHelpMan>()->close();
  EXPECT_EQ(ended, 1);
  EXPECT_EQ(forms::LoadedFormCount(), 0);
  // The handler refers to the local variable ended, so it must be taken off before the test
  // returns. The checks above are EXPECTs, which do not leave the function when they fail.
  forms::SetLastFormUnloadedHandler(nullptr);
}

}  // namespace
}  // namespace windows::testing
