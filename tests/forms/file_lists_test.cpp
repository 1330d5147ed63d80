/*
 * Drives the drive, directory and file lists as a user would, with temporary folders standing in
 * for volumes, and checks what they show, which path they report and how often they signal a
 * change. The fixture supplies two volumes to the tests that touch the disk; a test makes folders
 * there, points a list at one with SetPath, then reads the lines back or sends clicks and keys.
 * Signal spies count from their creation, so their place among the SetPath calls decides the
 * expected totals. The joining of folder and file name is checked last, on plain strings without
 * the fixture.
 */
#include "forms/file_lists.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <string>

#include "fake_volumes.h"
#include "forms/file_names.h"
#include "forms/message_box.h"
#include "forms/volumes.h"
#include "printers.h"
#include "scripted_message_boxes.h"

namespace forms {
namespace {

using testing::FakeVolumes;

// Reads the texts as displayed, from top to bottom, so an escaped name appears here in its escaped
// form and a comparison also checks the order.
QStringList Lines(const QListWidget& list) {
  QStringList lines;
  for (int i = 0; i < list.count(); ++i) lines << list.item(i)->text();
  return lines;
}

// A failed assertion returns from this helper only; the calling test is marked as failed but goes
// on.
void Touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

class FileListsTest : public ::testing::Test {
 protected:
  // Declared before scoped_, which is built from it: members are destroyed in reverse order, so
  // the folders outlive the scope that refers to them.
  FakeVolumes volumes_{2};
  ScopedVolumeService scoped_{volumes_};
};

TEST_F(FileListsTest, TheDriveListOffersEachVolumeAndReportsChanges) {
  DriveList drives(nullptr);
  ASSERT_EQ(drives.count(), 2);
  EXPECT_TRUE(drives.itemText(0).contains(volumes_.Root(0)));
  EXPECT_TRUE(drives.itemText(0).contains(QStringLiteral("volume 0")));
  EXPECT_TRUE(drives.itemText(1).contains(volumes_.Root(1)));
  EXPECT_EQ(drives.Drive(), volumes_.Root(0)) << "the current directory lies on neither";

  QSignalSpy changes(&drives, &DriveList::Change);
  // Any path on a volume selects that volume: "sub" lies on volume 1, so the drive becomes that
  // volume's root, not the folder.
  drives.SetDrive(volumes_.MakeFolder(1, QStringLiteral("sub")));
  EXPECT_EQ(drives.Drive(), volumes_.Root(1));
  EXPECT_EQ(changes.count(), 1);
  drives.SetDrive(volumes_.Root(1));
  EXPECT_EQ(changes.count(), 1) << "the same volume is no change";
  // A path on no listed volume is ignored without a signal, and the previous choice stays.
  drives.SetDrive(QStringLiteral("/not/on/any/volume"));
  EXPECT_EQ(drives.Drive(), volumes_.Root(1));
  EXPECT_EQ(changes.count(), 1);

  // The user's choice, with the keyboard on the closed list.
  drives.show();
  QTest::keyClick(&drives, Qt::Key_Up);
  EXPECT_EQ(drives.Drive(), volumes_.Root(0));
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(FileListsTest, TheDirectoryListShowsAncestorsTheOpenFolderAndItsSubfolders) {
  const QString data = volumes_.MakeFolder(0, QStringLiteral("data"));
  volumes_.MakeFolder(0, QStringLiteral("data/Beta"));
  volumes_.MakeFolder(0, QStringLiteral("data/alpha"));
  volumes_.MakeFolder(0, QStringLiteral("data/.hidden"));
  volumes_.MakeFolder(0, QStringLiteral("data/<i>tagged"));
  Touch(data + QStringLiteral("/file.crd"));

  DirectoryList folders(nullptr);
  QSignalSpy changes(&folders, &DirectoryList::Change);
  folders.SetPath(data);
  EXPECT_EQ(folders.Path(), data);
  // Case is ignored in the order: by character code "Beta" would come before "alpha". The hidden
  // folder and the ordinary file are left out, and the text that looks like markup stays as it is.
  EXPECT_EQ(Lines(folders), QStringList({volumes_.Root(0), "data", "<i>tagged", "alpha", "Beta"}));
  EXPECT_EQ(folders.currentItem()->text(), "data") << "the open folder is highlighted";
  EXPECT_EQ(changes.count(), 1);
  // Opening a folder also records it as the current one of its volume.
  EXPECT_EQ(CurrentFolderOn(volumes_.Root(0)), data);

  folders.SetPath(data + QStringLiteral("/"));
  folders.SetPath(data + QStringLiteral("/alpha/.."));
  EXPECT_EQ(changes.count(), 1) << "the same folder, spelt otherwise";

  // A volume's root keeps its trailing slash, however it is given.
  folders.SetPath(volumes_.Root(0).chopped(1));
  EXPECT_EQ(folders.Path(), volumes_.Root(0));
  EXPECT_EQ(Lines(folders), QStringList({volumes_.Root(0), "data"}));
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(FileListsTest, AFolderThatCannotBeReadLeavesTheDirectoryListAsItWas) {
  const QString data = volumes_.MakeFolder(0, QStringLiteral("data"));
  const QString floppy = volumes_.MakeFolder(1, QStringLiteral("disk"));
  // The folder on volume 1 still exists on disk, so only this entry makes it unreadable. The key
  // needs the trailing slash that Root gives, because IsReady looks up the exact string.
  volumes_.not_ready.insert(volumes_.Root(1));
  DirectoryList folders(nullptr);
  folders.SetPath(data);
  const QStringList before = Lines(folders);
  QSignalSpy changes(&folders, &DirectoryList::Change);

  // Three ways to fail: a missing folder on a ready volume, the root of a volume that is not
  // ready, and a folder below that root.
  for (const QString& unreadable : {data + QStringLiteral("/absent"), volumes_.Root(1), floppy}) {
    try {
      folders.SetPath(unreadable);
      ADD_FAILURE() << "no NotReady for " << unreadable.toStdString();
    } catch (const NotReady& error) {
      EXPECT_FALSE(error.path().isEmpty());
    }
    EXPECT_EQ(folders.Path(), data);
    EXPECT_EQ(Lines(folders), before);
  }
  EXPECT_EQ(changes.count(), 0);
  // A failed attempt is not remembered: the volume still answers its root, not "disk".
  EXPECT_EQ(CurrentFolderOn(volumes_.Root(1)), volumes_.Root(1));
}

TEST_F(FileListsTest, ADoubleClickOrEnterOpensTheLinesFolder) {
  const QString data = volumes_.MakeFolder(0, QStringLiteral("data"));
  const QString alpha = volumes_.MakeFolder(0, QStringLiteral("data/alpha"));
  const QString gone = volumes_.MakeFolder(0, QStringLiteral("data/gone"));
  DirectoryList folders(nullptr);
  folders.resize(300, 300);
  folders.show();
  folders.SetPath(data);
  QSignalSpy changes(&folders, &DirectoryList::Change);

  // The assertion inside leaves only the lambda, so the checks after a call still run.
  const auto double_click = [&folders](const QString& text) {
    const QList<QListWidgetItem*> lines = folders.findItems(text, Qt::MatchExactly);
    ASSERT_EQ(lines.size(), 1) << text.toStdString();
    QTest::mouseDClick(folders.viewport(), Qt::LeftButton, {},
                       folders.visualItemRect(lines.front()).center());
  };

  // A single click only highlights.
  const QListWidgetItem* alpha_line =
      folders.findItems(QStringLiteral("alpha"), Qt::MatchExactly).value(0);
  ASSERT_NE(alpha_line, nullptr);
  QTest::mouseClick(folders.viewport(), Qt::LeftButton, {},
                    folders.visualItemRect(alpha_line).center());
  EXPECT_EQ(folders.Path(), data);

  double_click(QStringLiteral("alpha"));
  EXPECT_EQ(folders.Path(), alpha);
  EXPECT_EQ(changes.count(), 1);

  folders.setCurrentRow(0);  // the volume's root
  QTest::keyClick(&folders, Qt::Key_Return);
  EXPECT_EQ(folders.Path(), volumes_.Root(0));
  EXPECT_EQ(changes.count(), 2);

  folders.SetPath(data);
  // Removed after SetPath has listed it, so the line is still there to be double-clicked.
  ASSERT_TRUE(QDir(gone).removeRecursively());
  ScriptedMessageBoxes boxes;
  const ScopedMessageBoxService scripted(boxes);
  double_click(QStringLiteral("gone"));  // the folder went after it was listed
  EXPECT_EQ(folders.Path(), data);
  // The third change comes from the SetPath back to data; the failed opening adds none.
  EXPECT_EQ(changes.count(), 3);
  // It says which folder and why, and the open folder keeps the highlight, so that what the
  // window does next with the folder on screen is done with this one.
  ASSERT_EQ(boxes.shown().size(), 1u);
  EXPECT_EQ(boxes.shown()[0].text, gone + QStringLiteral(": ") + std::strerror(ENOENT));
  EXPECT_EQ(boxes.shown()[0].style, msgbox::kInformation);
  ASSERT_NE(folders.currentItem(), nullptr);
  EXPECT_EQ(folders.currentItem()->text(), "data");
}

// Names as old media and careless scripts leave them: not UTF-8, or with a line break.
TEST_F(FileListsTest, EveryNameTheFileSystemHasIsListedOnOneLineAndKeptByItsBytes) {
  const QString data = volumes_.MakeFolder(0, QStringLiteral("data"));
  const std::string folder_bytes = NameToBytes(data);
  // A lone byte 351 (octal) is a letter in Latin-1 but an incomplete sequence in UTF-8.
  const std::string latin1_folder = folder_bytes + "/caf\351";
  const std::string bad_file = folder_bytes + "/bad\377\376name.crd";
  const std::string broken_file = folder_bytes + "/new\nline.crd";
  // Made through the system call with raw bytes, so no conversion to QString can alter the name
  // under test.
  ASSERT_EQ(::mkdir(latin1_folder.c_str(), 0700), 0);
  for (const std::string& file : {bad_file, broken_file, latin1_folder + "/inner.crd"}) {
    std::ofstream(file) << "x";
  }

  DirectoryList folders(nullptr);
  folders.SetPath(data);
  // The escape is visible text: a backslash followed by the digits 351, not the byte itself.
  EXPECT_EQ(Lines(folders), QStringList({volumes_.Root(0), "data", "caf\\351"}));
  FileList files(nullptr, QStringLiteral("*.crd"));
  files.SetPath(data);
  EXPECT_EQ(Lines(files), QStringList({"bad\\377\\376name.crd", "new\\nline.crd"}));

  // Each line answers the name's own bytes, so that opening it opens that file.
  files.setCurrentRow(0);
  EXPECT_EQ(NameToBytes(files.FileName()), "bad\377\376name.crd");
  files.setCurrentRow(1);
  EXPECT_EQ(NameToBytes(files.FileName()), "new\nline.crd");

  // Row 2 follows the root and "data". Opening it works only if the line leads back to the raw
  // bytes, since no folder has the escaped text as its name.
  folders.setCurrentRow(2);
  QTest::keyClick(&folders, Qt::Key_Return);
  EXPECT_EQ(NameToBytes(folders.Path()), latin1_folder);
  files.SetPath(folders.Path());
  EXPECT_EQ(Lines(files), QStringList({"inner.crd"}));
  EXPECT_EQ(CurrentFolderOn(volumes_.Root(0)), folders.Path());
}

TEST_F(FileListsTest, TheFileListShowsTheOrdinaryFilesThatMatchInAnyCase) {
  const QString data = volumes_.MakeFolder(0, QStringLiteral("data"));
  const QString other = volumes_.MakeFolder(0, QStringLiteral("other"));
  for (const char* name :
       {"ADDRESS.CRD", "b.crd", "Cards.Crd", ".hidden.crd", "notes.txt", "a.crdx", "crd"}) {
    Touch(data + u'/' + QString::fromLatin1(name));
  }
  // A folder whose name fits the pattern must not be listed as a file.
  volumes_.MakeFolder(0, QStringLiteral("data/x.crd"));
  Touch(other + QStringLiteral("/z.crd"));

  FileList files(nullptr, QStringLiteral("*.crd"));
  files.SetPath(data);
  EXPECT_EQ(files.Path(), data);
  // "a.crdx" has a letter too many and "crd" lacks the dot. With case ignored, "b.crd" sorts
  // before "Cards.Crd".
  EXPECT_EQ(Lines(files), QStringList({"ADDRESS.CRD", "b.crd", "Cards.Crd"}));
  EXPECT_EQ(files.FileName(), QString()) << "no file selected";

  // NoUpdate moves the current item without selecting it, which shows that FileName goes by the
  // selection.
  files.setCurrentRow(0, QItemSelectionModel::NoUpdate);  // focus without a selection
  EXPECT_EQ(files.FileName(), QString());
  files.setCurrentRow(1);
  EXPECT_EQ(files.FileName(), "b.crd");

  files.SetPath(other);
  EXPECT_EQ(Lines(files), QStringList({"z.crd"}));
  EXPECT_EQ(files.FileName(), QString());
}

TEST_F(FileListsTest, AnArrowKeyWithNothingSelectedSelectsTheLineUnderTheCaret) {
  const QString one = volumes_.MakeFolder(0, QStringLiteral("one"));
  const QString three = volumes_.MakeFolder(0, QStringLiteral("three"));
  Touch(one + QStringLiteral("/only.crd"));
  for (const char* name : {"a.crd", "b.crd", "c.crd"}) Touch(three + u'/' + QLatin1String(name));
  FileList files(nullptr, QStringLiteral("*.crd"));
  files.show();

  struct Row {
    const char* situation;
    QString folder;
    int caret;  // -1: none yet
    Qt::Key key;
    QString selected;
  };
  // An ordinary move would go from the first of three to "b.crd", and on a list of one file would
  // have nowhere to go. Here the first key press selects the caret's own line.
  const Row rows[] = {
      {"Down on a list of one file", one, 0, Qt::Key_Down, "only.crd"},
      {"Up on a list of one file", one, 0, Qt::Key_Up, "only.crd"},
      {"Down with the caret on the first of three", three, 0, Qt::Key_Down, "a.crd"},
      {"Up with the caret on the last of three", three, 2, Qt::Key_Up, "c.crd"},
      {"Right with the caret in the middle", three, 1, Qt::Key_Right, "b.crd"},
      {"Down with no caret yet", three, -1, Qt::Key_Down, "a.crd"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    // Consecutive rows use the same folder, so SetPath must reset the list even then. The row
    // before the last leaves "b.crd" selected; if its caret survived, the last row would not get
    // "a.crd".
    files.SetPath(row.folder);
    if (row.caret >= 0) files.setCurrentRow(row.caret, QItemSelectionModel::NoUpdate);
    ASSERT_EQ(files.FileName(), QString());
    QTest::keyClick(&files, row.key);
    EXPECT_EQ(files.FileName(), row.selected);
  }

  // Once a file is selected, the arrows move the selection as ever.
  files.SetPath(three);
  files.setCurrentRow(0);
  QTest::keyClick(&files, Qt::Key_Down);
  EXPECT_EQ(files.FileName(), "b.crd");
  QTest::keyClick(&files, Qt::Key_Down);
  // The second press finds the selection already on the last line and leaves it there.
  QTest::keyClick(&files, Qt::Key_Down);
  EXPECT_EQ(files.FileName(), "c.crd");
}

TEST(JoinPathTest, AFolderEndingInASeparatorTakesTheNameDirectly) {
  struct Row {
    QString folder, name, joined;
  };
  // An empty name still gets the separator, giving "/data/", and spaces around a name are kept
  // because they can belong to a file name.
  const Row rows[] = {
      {QStringLiteral("/"), QStringLiteral("ADDRESS.CRD"), QStringLiteral("/ADDRESS.CRD")},
      {QStringLiteral("/data"), QStringLiteral("ADDRESS.CRD"), QStringLiteral("/data/ADDRESS.CRD")},
      {QStringLiteral("/media/usb/"), QStringLiteral("filename.pandrel"),
       QStringLiteral("/media/usb/filename.pandrel")},
      {QStringLiteral("/data"), QString(), QStringLiteral("/data/")},
      {QStringLiteral("/data"), QStringLiteral(" name "), QStringLiteral("/data/ name ")},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(JoinPath(row.folder, row.name), row.joined) << row.folder.toStdString();
  }
}

}  // namespace
}  // namespace forms
