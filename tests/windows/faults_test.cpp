// Failing disks, files that change under the program and hostile Cardfiles, through the windows:
// the user is told what went wrong and why, the window stays usable, and nothing half written
// can be saved or is left where a file was.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include "bad_inputs.h"
#include "fault_fixtures.h"
#include "pandrel/card_record.h"
#include "pandrel/import_passes.h"
#include "pandrel/messages.h"
#include "recording_answers.h"
#include "table_rows.h"
#include "windows_fixture.h"

namespace windows::testing {
namespace {

using pandrel::testing::RowName;

namespace fs = std::filesystem;
using pandrel::testing::BadInput;
using pandrel::testing::BadInputOutcome;
using pandrel::testing::HiddenFiles;
using pandrel::testing::ReadFile;
using pandrel::testing::ReadOnlyMount;
using pandrel::testing::SmallFileSystem;
using pandrel::testing::Watchdog;

// 40 cards, 13,280 bytes of records; with a blank card the automatic import fails on it.
std::string FortyCards(int blank = 0) {
  CardfileBuilder builder;
  for (int i = 1; i <= 40; ++i) {
    builder.Card("Card " + std::to_string(i),
                 i == blank ? "" : "the text of card " + std::to_string(i));
  }
  return builder.Build();
}

// This process may write files up to `bytes` long, as on a nearly full disk. SIGXFSZ is
// ignored, so a longer write fails with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    handler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = before_;
    limited.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limited);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  sighandler_t handler_ = SIG_DFL;
};

QString ImportStopped(const fs::path& file, const char* reason) {
  return QStringLiteral("The import stopped.\r") + FromPath(file) + QStringLiteral(": ") +
         QString::fromUtf8(reason);
}

// ---------------------------------------------------------------------------------------------

enum class Full { FileSizeLimit, SmallFileSystem };

// The scratch file's folder runs out of room in the middle of an import.
class DiskFull : public WindowsTest, public ::testing::WithParamInterface<Full> {
 protected:
  void SetUp() override {
    if (GetParam() == Full::SmallFileSystem) {
      small_.emplace(folder().path(), 128 * 1024);
      if (!small_->mounted())
        GTEST_SKIP() << "cannot mount a small file system: " << small_->error();
    }
  }

  // Room for a dozen records, no more.
  void RunOutOfRoom() {
    fs::remove(Scratch());
    if (small_) {
      small_->Fill(4096);
    } else {
      limit_.emplace(12 * 332);
    }
  }
  void MakeRoom() {
    if (small_) small_->Free();
    limit_.reset();
  }
  const char* Reason() const {
    return std::strerror(GetParam() == Full::SmallFileSystem ? ENOSPC : EFBIG);
  }

 private:
  std::optional<SmallFileSystem> small_;
  std::optional<FileSizeLimit> limit_;
};

TEST_P(DiskFull, TheImportSaysWhyAndWhatItHalfWroteCannotBeSaved) {
  PandrelImport& manager = OpenManager("forty.crd", FortyCards());
  Click(manager, "cmdImport");
  ASSERT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());

  RunOutOfRoom();
  Click(manager, "cmdImport");
  MakeRoom();

  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, ImportStopped(Scratch(), Reason()));
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Import");
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled())
      << "the scratch file holds a part of the import";
  EXPECT_FALSE(Control<QTimer>(manager, "Timer1")->isActive());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_EQ(ReadFile(folder().path() / "forty.crd"), FortyCards());

  Click(manager, "cmdCancel");
  EXPECT_FALSE(fs::exists(Scratch()));
  Click(manager, "cmdImport");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_EQ(ReadFile(Scratch()), AutomaticRecords(folder().path() / "forty.crd"));
  EXPECT_EQ(boxes_.shown().size(), 1u);
}

TEST_P(DiskFull, TheManualImportSaysWhyAndCanBeRunAgain) {
  PandrelImport& manager = OpenManager("blank.crd", FortyCards(20));
  Click(manager, "cmdImport");  // the long-record message
  Click(manager, "cmdCancel");

  RunOutOfRoom();
  Click(manager, "cmdManImport");
  MakeRoom();

  ASSERT_EQ(boxes_.shown().size(), 2u);
  EXPECT_EQ(boxes_.shown()[1].text, ImportStopped(Scratch(), Reason()));
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_FALSE(Control<QTimer>(manager, "Timer1")->isActive());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdManImport")->isHidden())
      << "the manual import can be run again";

  Click(manager, "cmdCancel");
  Click(manager, "cmdManImport");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_EQ(ReadFile(Scratch()), ManualRecords(folder().path() / "blank.crd"));
  EXPECT_EQ(boxes_.shown().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Ways, DiskFull,
                         ::testing::Values(Full::FileSizeLimit, Full::SmallFileSystem),
                         [](const auto& row) {
                           return row.param == Full::FileSizeLimit ? "file_size_limit"
                                                                   : "small_file_system";
                         });

// Something else than a file where the scratch file goes: both imports refuse it at once with a
// message naming it and what it is, leave it as it is, and run once it is gone. A named pipe
// there used to block the import in its open for good.
struct ScratchNotAFileCase {
  const char* name;
  pandrel::testing::NotAFile kind;
  const char* reason;
};

class ScratchNotAFile : public WindowsTest,
                        public ::testing::WithParamInterface<ScratchNotAFileCase> {};

TEST_P(ScratchNotAFile, BothImportsRefuseItNamingWhatItIs) {
  const ScratchNotAFileCase& row = GetParam();
  const Watchdog watchdog(60);
  PandrelImport& manager = OpenManager("forty.crd", FortyCards());
  if (const std::string why = pandrel::testing::MakeNotAFile(row.kind, Scratch()); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const fs::file_type kind = fs::symlink_status(Scratch()).type();

  Click(manager, "cmdImport");
  Control<QPushButton>(manager, "cmdManImport")->click();  // hidden but there

  ASSERT_EQ(boxes_.shown().size(), 2u);
  for (const auto& box : boxes_.shown()) {
    EXPECT_EQ(box.text, ImportStopped(Scratch(), row.reason));
    EXPECT_EQ(box.title, "Pandrel Import");
  }
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_EQ(fs::symlink_status(Scratch()).type(), kind) << "left as it was";

  pandrel::testing::RemoveNotAFile(Scratch());
  Click(manager, "cmdImport");
  EXPECT_EQ(boxes_.shown().size(), 2u);
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_EQ(ReadFile(Scratch()), AutomaticRecords(folder().path() / "forty.crd"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScratchNotAFile,
    ::testing::Values(ScratchNotAFileCase{"Folder", pandrel::testing::NotAFile::Folder,
                                          "is a folder, not a file"},
                      ScratchNotAFileCase{"NamedPipe", pandrel::testing::NotAFile::NamedPipe,
                                          "is a named pipe, not a file"},
                      ScratchNotAFileCase{"Socket", pandrel::testing::NotAFile::Socket,
                                          "is a socket, not a file"},
                      ScratchNotAFileCase{"Device", pandrel::testing::NotAFile::Device,
                                          "is a character device, not a file"}),
    RowName());

// ---------------------------------------------------------------------------------------------

enum class Unwritable { FolderRemoved, ReadOnly };

// The folder the scratch file goes to cannot take it: removed while the window is open, or
// read-only (as root, permissions would not stop the program, a read-only mount does).
class UnwritableScratchFolder : public WindowsTest,
                                public ::testing::WithParamInterface<Unwritable> {
 protected:
  std::optional<ReadOnlyMount> read_only_;
};

TEST_P(UnwritableScratchFolder, TheImportSaysWhyAndTheCardfileIsUntouched) {
  // The Cardfile lies in a folder of its own; the scratch file goes to the test's folder.
  const TempFolder cards;
  const fs::path cardfile = cards.Write("forty.crd", FortyCards());
  if (GetParam() == Unwritable::ReadOnly) {
    read_only_.emplace(folder().path());
    if (!read_only_->bound())
      GTEST_SKIP() << "cannot mount a read-only folder: " << read_only_->error();
    ASSERT_TRUE(read_only_->read_only()) << read_only_->error();
  }
  Select(cards.path(), "forty.crd");
  PandrelImport* manager = Manager();
  ASSERT_NE(manager, nullptr);  // its load made the test's folder the current directory
  if (GetParam() == Unwritable::FolderRemoved) fs::remove_all(folder().path());

  Click(manager, "cmdImport");

  ASSERT_EQ(boxes_.shown().size(), 1u);
  const QString text = boxes_.shown()[0].text;
  EXPECT_TRUE(text.startsWith("The import stopped.\r")) << text.toStdString();
  EXPECT_TRUE(text.endsWith(QStringLiteral("pandrel.tmp: ") +
                            std::strerror(GetParam() == Unwritable::ReadOnly ? EROFS : ENOENT)))
      << text.toStdString();
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_EQ(ReadFile(cardfile), FortyCards());
}

INSTANTIATE_TEST_SUITE_P(Ways, UnwritableScratchFolder,
                         ::testing::Values(Unwritable::FolderRemoved, Unwritable::ReadOnly),
                         [](const auto& row) {
                           return row.param == Unwritable::ReadOnly ? "read_only"
                                                                    : "folder_removed";
                         });

// ---------------------------------------------------------------------------------------------

struct ChangedCase {
  BadInput input;
  bool manual;
};
void PrintTo(const ChangedCase& c, std::ostream* out) {
  *out << c.input.name << (c.manual ? " manual" : " automatic");
}

std::vector<ChangedCase> ChangedCases() {
  std::vector<ChangedCase> cases;
  for (const BadInput& input : pandrel::testing::BadInputs()) {
    if (input.outcome != BadInputOutcome::Unreadable) continue;
    cases.push_back({input, false});
    cases.push_back({input, true});
  }
  return cases;
}

// The Cardfile was selected and then deleted, or something else took its name.
class ChangedAfterSelect : public WindowsTest, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedAfterSelect, TheImportNamesTheFileAndWhyAndTheWindowStaysUsable) {
  const ChangedCase& c = GetParam();
  const Watchdog watchdog(60);
  PandrelImport& manager = OpenManager("cards.crd", FortyCards(c.manual ? 20 : 0));
  if (c.manual) {
    Click(manager, "cmdImport");  // fails, and shows the manual import's button
    Click(manager, "cmdCancel");
  }
  const fs::path cardfile = folder().path() / "cards.crd";
  c.input.put(cardfile);
  const std::size_t before = boxes_.shown().size();

  Click(c.manual ? Control<QPushButton>(manager, "cmdManImport")
                 : Control<QPushButton>(manager, "cmdImport"));

  ASSERT_EQ(boxes_.shown().size(), before + 1);
  EXPECT_EQ(boxes_.shown().back().text, ImportStopped(cardfile, c.input.reason.c_str()));
  EXPECT_EQ(boxes_.shown().back().title, "Pandrel Import");
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdCancel")->isEnabled());
  EXPECT_FALSE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_EQ(Control<QListWidget>(manager, "List1")->count(), 0);
  Click(manager, "Picture2");  // Back still leads to the selection
  EXPECT_FALSE(IsLoaded<PandrelImport>());
  EXPECT_FALSE(FileOpen().isHidden());
}

INSTANTIATE_TEST_SUITE_P(Table, ChangedAfterSelect, ::testing::ValuesIn(ChangedCases()),
                         [](const auto& row) {
                           return std::string(row.param.input.name) +
                                  (row.param.manual ? "_manual" : "_automatic");
                         });

// ---------------------------------------------------------------------------------------------

// Each bad input, listed as a file and then put in its place before Select is pressed.
class SelectBadInput : public WindowsTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(SelectBadInput, TellsTheUserWhyOrImportsShowingEveryTitleAsItStands) {
  const BadInput& input = GetParam();
  const Watchdog watchdog(60);
  // Written first: the list shows the folder's files as they are when the window loads.
  const fs::path path = folder().Write("input.crd", FortyCards());
  PandrelImportFileOpen& window = Choose(folder().path(), "input.crd");
  input.put(path);

  Click(window, "cmdOpen");

  switch (input.outcome) {
    case BadInputOutcome::Unreadable:
    case BadInputOutcome::NotACardfile: {
      ASSERT_EQ(boxes_.shown().size(), 1u);
      const QString expected = input.outcome == BadInputOutcome::Unreadable
                                   ? FromPath(path) + ": " + QString::fromStdString(input.reason)
                                   : QStringLiteral("Not a Windows 3.1 cardfile");
      EXPECT_EQ(boxes_.shown()[0].text, expected);
      EXPECT_EQ(boxes_.shown()[0].title, "Pandrel Import");
      EXPECT_EQ(boxes_.shown()[0].style, 64);
      EXPECT_EQ(Manager(), nullptr);
      EXPECT_FALSE(window.isHidden()) << "the user can choose another file";
      break;
    }
    case BadInputOutcome::Imports: {
      ASSERT_TRUE(boxes_.shown().empty());
      PandrelImport* manager = Manager();
      ASSERT_NE(manager, nullptr);
      Click(manager, "cmdImport");
      if (input.automatic_succeeds == true) {
        EXPECT_TRUE(boxes_.shown().empty());
        EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
      } else if (input.automatic_succeeds == false) {
        ASSERT_EQ(boxes_.shown().size(), 1u);
        EXPECT_EQ(boxes_.shown()[0].text, FromProgramText(pandrel::messages::kLongRecord));
      }
      if (input.titles) {
        const QListWidget* titles = Control<QListWidget>(manager, "List1");
        ASSERT_EQ(titles->count(), static_cast<int>(input.titles->size()));
        for (int i = 0; i < titles->count(); ++i) {
          EXPECT_EQ(titles->item(i)->text(), Shown((*input.titles)[static_cast<std::size_t>(i)]));
        }
      }
      Click(manager, "cmdCancel");
      Control<QPushButton>(manager, "cmdManImport")
          ->click();  // covered by the logo after a success, but there
      EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled())
          << "the manual import always completes";
      // Without cards and runs nothing is written, not even an empty scratch file.
      EXPECT_EQ(fs::exists(Scratch()) ? ReadFile(Scratch()) : "", ManualRecords(path));
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SelectBadInput, ::testing::ValuesIn(pandrel::testing::BadInputs()),
                         RowName());

// ---------------------------------------------------------------------------------------------

enum class SaveFault {
  FullOtherFileSystem,
  FileSizeLimitAcrossFileSystems,
  TargetIsAFolder,
  ScratchGone
};

class SaveAsFault : public WindowsTest, public ::testing::WithParamInterface<SaveFault> {};

// A folder of its own on /dev/shm, which is usually another file system than the temporary one.
class SharedMemoryFolder {
 public:
  SharedMemoryFolder() {
    std::string pattern = "/dev/shm/pandrel-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~SharedMemoryFolder() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  SharedMemoryFolder(const SharedMemoryFolder&) = delete;
  SharedMemoryFolder& operator=(const SharedMemoryFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

bool SameFileSystem(const fs::path& a, const fs::path& b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev;
}

TEST_P(SaveAsFault, OkayTellsTheUserAndKeepsTheScratchFileWithNothingLeftAtTheTarget) {
  PandrelImport& manager = OpenManager("forty.crd", FortyCards());
  Click(manager, "cmdImport");
  const std::string records = ReadFile(Scratch());
  Click(manager, "cmdSave");
  PandrelImportFileSave& save = *program().Loaded<PandrelImportFileSave>();

  fs::path target_folder = folder().path();
  QString name = QStringLiteral("saved.pandrel");
  std::optional<SmallFileSystem> small;
  std::optional<SharedMemoryFolder> shared;
  std::optional<FileSizeLimit> limit;
  switch (GetParam()) {
    case SaveFault::FullOtherFileSystem:
      target_folder = folder().path() / "small";
      fs::create_directory(target_folder);
      small.emplace(target_folder, 8 * 1024);  // less than the 13,280 bytes of records
      if (!small->mounted()) GTEST_SKIP() << "cannot mount a small file system: " << small->error();
      break;
    case SaveFault::FileSizeLimitAcrossFileSystems:
      shared.emplace();
      if (shared->path().empty() || SameFileSystem(shared->path(), folder().path())) {
        GTEST_SKIP() << "no folder on another file system than " << folder().path();
      }
      target_folder = shared->path();
      break;
    case SaveFault::TargetIsAFolder:
      fs::create_directory(folder().path() / "saved.pandrel");
      folder().Write("saved.pandrel/inside", "kept");
      break;
    case SaveFault::ScratchGone:
      fs::remove(Scratch());  // as another program might
      break;
  }
  Control<forms::DirectoryList>(save, "Dir1")->SetPath(FromPath(target_folder));
  Control<QLineEdit>(save, "txtFileDelete")->setText(name);
  if (GetParam() == SaveFault::FileSizeLimitAcrossFileSystems) limit.emplace(4096);
  Click(save, "cmdOkay");
  limit.reset();

  // "File already exists" only where something of that name is; otherwise the target and why.
  const QString target = FromPath(target_folder) + u'/' + name;
  QString expected;
  switch (GetParam()) {
    case SaveFault::FullOtherFileSystem:
      expected = target + QStringLiteral(": ") + std::strerror(ENOSPC);
      break;
    case SaveFault::FileSizeLimitAcrossFileSystems:
      expected = target + QStringLiteral(": ") + std::strerror(EFBIG);
      break;
    case SaveFault::TargetIsAFolder:
      expected = QStringLiteral("File already exists");
      break;
    case SaveFault::ScratchGone:
      expected = target + QStringLiteral(": ") + FromPath(Scratch()) + QStringLiteral(": ") +
                 std::strerror(ENOENT);
      break;
  }
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text.toStdString(), expected.toStdString());
  EXPECT_EQ(boxes_.shown()[0].title, "Pandrel");
  EXPECT_EQ(HiddenFiles(target_folder), std::vector<std::string>{}) << "no half-copied file";
  if (GetParam() == SaveFault::TargetIsAFolder) {
    EXPECT_EQ(ReadFile(target_folder / "saved.pandrel" / "inside"), "kept");
  } else {
    EXPECT_FALSE(fs::exists(target_folder / "saved.pandrel"));
  }
  if (GetParam() == SaveFault::ScratchGone) {
    EXPECT_FALSE(fs::exists(Scratch()));
  } else {
    EXPECT_EQ(ReadFile(Scratch()), records);
  }
  EXPECT_TRUE(IsLoaded<PandrelImportFileSave>());
  EXPECT_TRUE(IsLoaded<PandrelImport>());
  ASSERT_NE(program().Loaded<PandrelImport>(), nullptr);
  EXPECT_EQ(Control<forms::Label>(program().Loaded<PandrelImport>(), "lblGettingRecord")->Caption(),
            "40 Cards");

  if (GetParam() == SaveFault::ScratchGone) return;
  // The user can choose another place and save the whole file after all.
  Control<forms::DirectoryList>(save, "Dir1")->SetPath(FromPath(folder().path()));
  Control<QLineEdit>(save, "txtFileDelete")->setText(QStringLiteral("second.pandrel"));
  Click(save, "cmdOkay");
  EXPECT_EQ(ReadFile(folder().path() / "second.pandrel"), records);
  EXPECT_FALSE(IsLoaded<PandrelImport>());
}

INSTANTIATE_TEST_SUITE_P(Faults, SaveAsFault,
                         ::testing::Values(SaveFault::FullOtherFileSystem,
                                           SaveFault::FileSizeLimitAcrossFileSystems,
                                           SaveFault::TargetIsAFolder, SaveFault::ScratchGone),
                         [](const auto& row) {
                           switch (row.param) {
                             case SaveFault::FullOtherFileSystem:
                               return "full_other_file_system";
                             case SaveFault::FileSizeLimitAcrossFileSystems:
                               return "file_size_limit_across_file_systems";
                             case SaveFault::TargetIsAFolder:
                               return "target_is_a_folder";
                             case SaveFault::ScratchGone:
                               break;
                           }
                           return "scratch_gone";
                         });

// ---------------------------------------------------------------------------------------------

// One card, then a text that no zero byte and no space ends: a single word of that size.
std::string OneCardThenAWord(std::size_t size) {
  std::string bytes = CardfileBuilder().Card("Huge", "").Build();
  bytes.resize(bytes.size() + size, 'x');
  return bytes;
}

TEST_F(WindowsTest, AMegabyteWordIsShownWithoutStallingTheManualImport) {
  const Watchdog watchdog(60);  // laid out with breaks anywhere, it took many minutes
  PandrelImport& manager = OpenManager("word.crd", OneCardThenAWord(1 << 20));
  Click(manager, "cmdImport");  // no text of the length the header gives: the long-record message
  Click(manager, "cmdCancel");
  const auto start = std::chrono::steady_clock::now();

  Click(manager, "cmdManImport");

  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(Control<QPlainTextEdit>(manager, "txtFileContents")->toPlainText(),
            Shown(pandrel::messages::ManualRecordBlock(1, std::string(32767, 'x'))));
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_EQ(ReadFile(Scratch()).size(), 332u);
}

TEST_F(WindowsTest, ManyLongWordsAreShownWithoutStallingTheManualImport) {
  // 100 runs of 32,000 letters without a space: each shown alone, then all together.
  std::string bytes = CardfileBuilder().Card("Words", "").Build();
  for (int run = 0; run < 100; ++run) {
    bytes += std::string(32000, static_cast<char>('a' + run % 26)) + '\0';
  }
  const Watchdog watchdog(60);
  PandrelImport& manager = OpenManager("words.crd", bytes);
  const auto start = std::chrono::steady_clock::now();

  Click(manager, "cmdManImport");

  // Breaking each word anywhere to fit the box took 11 s here, breaking between words 0.4 s.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->text(), "100 Cards");
  EXPECT_TRUE(Control<QPlainTextEdit>(manager, "txtFileContents")
                  ->toPlainText()
                  .endsWith(Shown(std::string(32000, 'v') + '\0' + "\r\n\r\n\r\n")));
}

TEST_F(WindowsTest, AHundredMegabyteCardfileImportsBothWaysInTime) {
  const Watchdog watchdog(120);
  PandrelImport& manager = OpenManager("huge.crd", OneCardThenAWord(100 << 20));

  Click(manager, "cmdImport");
  ASSERT_EQ(boxes_.shown().size(), 1u);
  EXPECT_EQ(boxes_.shown()[0].text, FromProgramText(pandrel::messages::kLongRecord));
  Click(manager, "cmdCancel");
  Click(manager, "cmdManImport");

  EXPECT_EQ(boxes_.shown().size(), 1u);
  EXPECT_TRUE(Control<QPushButton>(manager, "cmdSave")->isEnabled());
  EXPECT_EQ(Control<forms::Label>(manager, "lblGettingRecord")->text(), "1 Cards");
  EXPECT_EQ(ReadFile(Scratch()), ManualRecords(folder().path() / "huge.crd"));
}

TEST_F(WindowsTest, ADamagedIndexOfRunOnTitlesIsListedInProportionToTheFile) {
  // 400 entries, every title running on to the end of the file: listed in full, the titles
  // would be 4 MB of text for a file of 21 kB, and grow with the square of its size.
  std::string bytes("MGC\x90\x01", 5);
  for (int i = 0; i < 52 * 400 + 500; ++i) bytes += static_cast<char>('a' + i % 26);
  PandrelImport& manager = OpenManager("damaged.crd", bytes);

  Click(manager, "cmdImport");

  const QListWidget* titles = Control<QListWidget>(manager, "List1");
  ASSERT_EQ(titles->count(), 400);
  qsizetype listed = 0;
  for (int i = 0; i < titles->count(); ++i) listed += titles->item(i)->text().size();
  EXPECT_LE(listed, static_cast<qsizetype>(bytes.size()));
  EXPECT_EQ(titles->item(0)->text(), Shown(bytes.substr(16, 52)));
  EXPECT_EQ(ReadFile(Scratch()).size(), 400u * 332);
  ASSERT_EQ(boxes_.shown().size(), 1u) << "no text follows the titles";
  EXPECT_EQ(boxes_.shown()[0].text, FromProgramText(pandrel::messages::kLongRecord));
}

}  // namespace
}  // namespace windows::testing
