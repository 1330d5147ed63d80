// The import manager's scratch file: where it lies, and its clear, remove and move.

#include "pandrel/import_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "pandrel/file_error.h"
#include "table_rows.h"

namespace pandrel {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;

// A session changes the process's current directory; it is put back afterwards.
class ImportSessionTest : public ::testing::Test {
 protected:
  // The body runs before the members are destroyed, so the process has left root_ by the time that
  // folder object goes, and saved_ is still valid.
  ~ImportSessionTest() override { fs::current_path(saved_); }

  // Candidates "Pandrel" (missing) and "home", fallback "fallback", all in the test's folder.
  WorkingDirectoryTable Table() const {
    // "Pandrel" is deliberately not made, so a session built from this table settles on "home".
    // Existing folders are no error for create_directories, so the table can be asked for
    // repeatedly.
    fs::create_directories(root_.path() / "home");
    fs::create_directories(root_.path() / "fallback");
    return {{root_.path() / "Pandrel", root_.path() / "home"}, root_.path() / "fallback"};
  }

  // Initialized before any test body can build a session, so it holds the directory from before
  // the change.
  const fs::path saved_ = fs::current_path();
  const TempFolder root_;
};

struct PlaceCase {
  const char* name;
  std::vector<std::string> folders;  // made in the test's folder
  std::vector<fs::path> candidates;  // relative ones are taken from the test's folder
  std::string chosen;
};

class ScratchPlace : public ImportSessionTest, public ::testing::WithParamInterface<PlaceCase> {};

// The scratch file stays where the rule put it, whatever the current directory is later.
TEST_P(ScratchPlace, IsAnAbsolutePathInTheChosenFolderThatLaterDirectoryChangesKeep) {
  for (const auto& folder : GetParam().folders) fs::create_directory(root_.path() / folder);
  fs::create_directory(root_.path() / "fallback");
  fs::create_directory(root_.path() / "elsewhere");
  // Must come before the session is built, because the relative candidates are looked up from the
  // current directory.
  fs::current_path(root_.path());
  const ImportSession session({GetParam().candidates, root_.path() / "fallback"});
  const fs::path chosen = root_.path() / GetParam().chosen;

  EXPECT_EQ(session.ScratchPath(), chosen / "pandrel.tmp");
  EXPECT_TRUE(session.ScratchPath().is_absolute()) << session.ScratchPath();
  EXPECT_EQ(fs::current_path(), chosen) << "the windows' file lists start there";

  // A relative scratch path would now lead to "elsewhere". The record is written only after this
  // change, so the two checks at the end tell the cases apart.
  fs::current_path(root_.path() / "elsewhere");
  CardRecord record;
  record.SetTitle("Kept");
  ScratchRecordFile scratch = session.Scratch();
  scratch.Write(1, record);
  scratch.Flush();
  EXPECT_EQ(ReadFile(chosen / "pandrel.tmp"), testing::TitleRecord("Kept"));
  EXPECT_FALSE(fs::exists(root_.path() / "elsewhere" / "pandrel.tmp"));
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScratchPlace,
    ::testing::Values(
        PlaceCase{"FirstCandidateFound", {"Pandrel", "home"}, {"Pandrel", "home"}, "Pandrel"},
        PlaceCase{"NextCandidate", {"home"}, {"Pandrel", "home"}, "home"},
        PlaceCase{"Fallback", {}, {"Pandrel", "home"}, "fallback"}),
    RowName());

TEST_F(ImportSessionTest, KeepsItsPrivateFolderAsLongAsItLasts) {
  std::optional<ImportSession> session;
  // A copy of the path, since the session that could give it is gone by the last check.
  fs::path folder;
  {
    // The table lives only in this block. Its shared pointer would otherwise remain a second owner
    // and keep the private folder alive after the session is reset. With no candidates added, the
    // session falls back to that folder.
    WorkingDirectoryTable table;
    table.private_fallback = std::make_shared<PrivateFolder>();
    session.emplace(table);
    folder = session->ScratchPath().parent_path();
  }
  ASSERT_FALSE(folder.empty());
  ScratchRecordFile scratch = session->Scratch();
  scratch.Write(1, CardRecord());
  scratch.Flush();
  // One record takes 332 bytes even when nothing was set in it.
  EXPECT_EQ(ReadFile(session->ScratchPath()).size(), 332u);

  // The order counts: Clear deletes the scratch file so that the folder is empty, the process then
  // steps out of it, and only then does the last owner go.
  session->Clear();
  fs::current_path(saved_);
  session.reset();
  EXPECT_FALSE(fs::exists(folder)) << "an empty private folder goes with its last owner";
}

enum class Operation { Clear, Discard, MoveTo };
enum class Fails { No, NamingTheScratchFile, NamingTheTarget };

// An absent optional means that the file does not exist, which is different from an empty string,
// an existing file of no bytes.
struct OperationCase {
  const char* name;
  Operation operation;
  std::optional<std::string> scratch;  // the scratch file's bytes before; none: missing
  std::optional<std::string> target;   // a file already at the target before
  Fails fails;
  std::optional<std::string> scratch_after;
  std::optional<std::string> target_after;
};

class ScratchOperation : public ImportSessionTest,
                         public ::testing::WithParamInterface<OperationCase> {};

TEST_P(ScratchOperation, ActsOnTheScratchFileAloneAndNeverReplacesAFile) {
  const OperationCase& row = GetParam();
  // Table() makes "home" the chosen folder, so the files written to home below are this session's
  // scratch file and its neighbour.
  const ImportSession session(Table());
  const fs::path target = root_.path() / "fallback" / "cards.pandrel";
  if (row.scratch) root_.Write("home/pandrel.tmp", *row.scratch);
  if (row.target) root_.Write("fallback/cards.pandrel", *row.target);
  // A neighbour whose name begins with the scratch file's name would be lost if an operation
  // deleted by prefix or emptied the folder.
  root_.Write("home/pandrel.tmp.bak", "other");

  // The error is kept rather than checked in the handler, so the file contents are compared after
  // failures as well as successes.
  std::optional<FileError> error;
  try {
    switch (row.operation) {
      case Operation::Clear:
        session.Clear();
        break;
      case Operation::Discard:
        session.Discard();
        break;
      case Operation::MoveTo:
        session.MoveTo(target);
        break;
    }
  } catch (const FileError& thrown) {
    error = thrown;
  }

  switch (row.fails) {
    case Fails::No:
      // The message is evaluated only when the expectation fails, which is exactly when there is
      // an error to dereference.
      EXPECT_FALSE(error) << error->path() << ": " << error->reason();
      break;
    case Fails::NamingTheScratchFile:
      // Ends the test if nothing was thrown, since the next lines dereference the error.
      ASSERT_TRUE(error);
      EXPECT_EQ(error->path(), session.ScratchPath());
      EXPECT_EQ(error->reason(), "No such file or directory");
      break;
    case Fails::NamingTheTarget:
      ASSERT_TRUE(error);
      EXPECT_EQ(error->path(), target);
      EXPECT_EQ(error->reason(), "a file of that name already exists");
      break;
  }
  // Gives no value for a missing file, so one comparison covers both existence and contents.
  const auto contents = [](const fs::path& file) -> std::optional<std::string> {
    if (!fs::exists(file)) return std::nullopt;
    return ReadFile(file);
  };
  EXPECT_EQ(contents(session.ScratchPath()), row.scratch_after);
  EXPECT_EQ(contents(target), row.target_after);
  EXPECT_EQ(ReadFile(root_.path() / "home" / "pandrel.tmp.bak"), "other");
}

// The last two values are the state afterwards. A successful MoveTo starts with "records" in the
// scratch file and ends with no scratch file and "records" at the target. With "older" already
// there, both files keep their bytes. Clear and Discard accept a missing scratch file, but MoveTo
// reports it.
INSTANTIATE_TEST_SUITE_P(
    Table, ScratchOperation,
    ::testing::Values(
        OperationCase{"ClearDeletes", Operation::Clear, "records", {}, Fails::No, {}, {}},
        OperationCase{"ClearOfNothing", Operation::Clear, {}, {}, Fails::No, {}, {}},
        OperationCase{"DiscardDeletes", Operation::Discard, "records", {}, Fails::No, {}, {}},
        OperationCase{"DiscardOfNothing", Operation::Discard, {}, {}, Fails::No, {}, {}},
        OperationCase{"MoveTo", Operation::MoveTo, "records", {}, Fails::No, {}, "records"},
        OperationCase{"MoveToAnExistingFile", Operation::MoveTo, "records", "older",
                      Fails::NamingTheTarget, "records", "older"},
        OperationCase{
            "MoveOfNothing", Operation::MoveTo, {}, {}, Fails::NamingTheScratchFile, {}, {}}),
    RowName());

}  // namespace
}  // namespace pandrel
