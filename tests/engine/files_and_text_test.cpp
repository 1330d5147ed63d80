// The safe file moves behind Save As and the command's output.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "pandrel/file_error.h"
#include "pandrel/file_moves.h"
#include "whole_file.h"

namespace pandrel {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;
using testing::TempFolder;
using testing::WriteFileAtomically;
using namespace std::string_literals;

// Checks that moving and writing files never overwrites by accident, leaves no temporary file
// behind and reports failures against the target path. Each test works in a fresh temporary
// folder, calls one operation, then compares file contents and the folder's sorted listing, which
// exposes any leftover. ExpectFileError hands a thrown error back for inspection, and g_temporary
// holds the temporary path that a write reported through its callback.
std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Returns the caught error so that the caller can check its path. Without one it records a failure
// and returns an empty error, which lets the test go on. Exceptions of another type pass through
// to GoogleTest.
template <typename Action>
FileError ExpectFileError(Action action) {
  try {
    action();
  } catch (const FileError& error) {
    return error;
  }
  ADD_FAILURE() << "no FileError";
  return FileError({}, {});
}

TEST(MoveFileNoReplace, MovesTheFile) {
  const TempFolder folder;
  const auto from = folder.Write("pandrel.tmp", "records");
  MoveFileNoReplace(from, folder.path() / "cards.pandrel");
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"cards.pandrel"});
  EXPECT_EQ(ReadFile(folder.path() / "cards.pandrel"), "records");
}

TEST(MoveFileNoReplace, NeverReplacesAnExistingFile) {
  const TempFolder folder;
  const auto from = folder.Write("pandrel.tmp", "records");
  const auto to = folder.Write("cards.pandrel", "older");
  // The error must name the target, which is the file in the way, and not the source.
  EXPECT_EQ(ExpectFileError([&] { MoveFileNoReplace(from, to); }).path(), to);
  EXPECT_EQ(ReadFile(from), "records");
  EXPECT_EQ(ReadFile(to), "older");
  EXPECT_EQ(Names(folder.path()), (std::vector<std::string>{"cards.pandrel", "pandrel.tmp"}));
}

TEST(MoveFileNoReplace, AMissingTargetFolderFailsAndKeepsTheSource) {
  const TempFolder folder;
  const auto from = folder.Write("pandrel.tmp", "records");
  const auto to = folder.path() / "missing" / "cards.pandrel";
  EXPECT_EQ(ExpectFileError([&] { MoveFileNoReplace(from, to); }).path(), to);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"pandrel.tmp"});
  EXPECT_EQ(ReadFile(from), "records");
}

// A folder on another file system, where the move copies; skipped where there is none.
class OtherFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/dev/shm/pandrel-test-XXXXXX";
    struct stat shm {
    }, temp{};
    // The order matters: mkdtemp comes last, so a folder is made only once both places are known
    // to exist on different devices. It replaces the X's in pattern in place. Skipping returns
    // from SetUp with target_folder_ still empty.
    if (::stat("/dev/shm", &shm) != 0 || ::stat(source_.path().c_str(), &temp) != 0 ||
        shm.st_dev == temp.st_dev || ::mkdtemp(pattern.data()) == nullptr) {
      GTEST_SKIP() << "no second file system at /dev/shm";
    }
    target_folder_ = pattern;
  }
  void TearDown() override {
    // TearDown runs after a skipped SetUp too, when there is no folder to remove.
    if (!target_folder_.empty()) fs::remove_all(target_folder_);
  }
  TempFolder source_;
  fs::path target_folder_;
};

fs::perms Permissions(const fs::path& file) {
  return fs::status(file).permissions() & fs::perms::mask;
}

TEST_F(OtherFileSystem, MovesByCopyingAndNeverReplaces) {
  const auto from = source_.Write("pandrel.tmp", "records");
  // Mode 0640 differs both from owner-only 0600 and from the 0644 that a new file gets under umask
  // 022, so a copy with default permissions would not pass.
  fs::permissions(from, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto to = target_folder_ / "cards.pandrel";
  MoveFileNoReplace(from, to);
  EXPECT_EQ(ReadFile(to), "records");
  EXPECT_FALSE(fs::exists(from));
  EXPECT_EQ(Permissions(to), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the copy keeps the file's permissions";

  // The first move took the source away, so the same name is free for a second file with other
  // contents.
  const auto second = source_.Write("pandrel.tmp", "newer");
  EXPECT_EQ(ExpectFileError([&] { MoveFileNoReplace(second, to); }).path(), to);
  EXPECT_EQ(ReadFile(second), "newer");
  EXPECT_EQ(ReadFile(to), "records");
  EXPECT_EQ(Names(target_folder_), std::vector<std::string>{"cards.pandrel"})
      << "no temporary copy left behind";
}

// Shared by the tests below. Each clears it before the write it checks, so a path from an earlier
// write cannot pass for a new one.
std::string g_temporary;  // what WriteFileAtomically reported
void RememberTemporary(const char* path) {
  g_temporary = path;
}

TEST(WriteFileAtomically, WritesANewFileWithoutLeavingATemporaryOne) {
  const TempFolder folder;
  const auto target = folder.path() / "out.pandrel";
  g_temporary.clear();
  // The s suffix keeps the zero byte, making eight bytes. Code that treated the contents as a C
  // string would lose the last one.
  WriteFileAtomically(target, "records\0"s, false, RememberTemporary);
  EXPECT_EQ(ReadFile(target), "records\0"s);
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"out.pandrel"});
  EXPECT_EQ(fs::path(g_temporary).parent_path(), folder.path()) << "beside the target";

  // The umask belongs to the whole process, so it is fixed for one write and then restored. With
  // 022, the usual 0666 for new files becomes 0644, the mode expected below.
  const mode_t mask = ::umask(022);
  WriteFileAtomically(folder.path() / "shared.pandrel", "x", false);
  ::umask(mask);
  EXPECT_EQ(Permissions(folder.path() / "shared.pandrel"),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                fs::perms::others_read)
      << "a new file as the umask allows, not owner-only";
}

class WriteOverExisting : public ::testing::TestWithParam<bool> {};

TEST_P(WriteOverExisting, ReplacesOnlyWhenAsked) {
  const bool replace = GetParam();
  const TempFolder folder;
  const auto target = folder.Write("out.pandrel", "older");
  g_temporary.clear();
  if (replace) {
    WriteFileAtomically(target, "newer", true, RememberTemporary);
  } else {
    EXPECT_EQ(ExpectFileError([&] {
                WriteFileAtomically(target, "newer", false, RememberTemporary);
              }).path(),
              target);
  }
  EXPECT_EQ(ReadFile(target), replace ? "newer" : "older");
  // A temporary file is reported even when the write is refused, so the listing below also proves
  // that the refusal removed it.
  EXPECT_FALSE(g_temporary.empty());
  EXPECT_EQ(Names(folder.path()), std::vector<std::string>{"out.pandrel"});
}

INSTANTIATE_TEST_SUITE_P(Replace, WriteOverExisting, ::testing::Values(false, true));

TEST(WriteFileAtomically, AnyNameTheFolderTakesHasATemporaryNameItTakesToo) {
  const TempFolder folder;
  // The pattern adds eight characters to the name: a dot in front and ".XXXXXX" behind. A name of
  // 247 gives exactly 255, the usual limit for a file name on Linux, while 248 would give 256, so
  // from there on the pattern has to be shortened.
  for (const std::size_t length : {1u, 8u, 9u, 200u, 247u, 248u, 250u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    const std::string pattern = TemporaryNamePattern(folder.path() / name);
    EXPECT_EQ(pattern.front(), '.') << "hidden";
    EXPECT_TRUE(pattern.ends_with(".XXXXXX")) << pattern;
    EXPECT_LE(pattern.size(), std::max<std::size_t>(length, 255)) << pattern;
    if (length <= 247) {
      EXPECT_EQ(pattern, "." + name + ".XXXXXX");
    }

    g_temporary.clear();
    WriteFileAtomically(folder.path() / name, "records", false, RememberTemporary);
    EXPECT_EQ(ReadFile(folder.path() / name), "records");
    // Filling in the X's keeps the length, so the name really used is as long as the pattern.
    EXPECT_EQ(fs::path(g_temporary).filename().string().size(), pattern.size());
    // Removing the target each round means that anything still listed at the end is a leftover
    // temporary file.
    fs::remove(folder.path() / name);
  }
  EXPECT_TRUE(Names(folder.path()).empty());
}

TEST(WriteFileAtomically, AMissingFolderFailsWithoutCreatingAnything) {
  const TempFolder folder;
  const auto target = folder.path() / "missing" / "out.pandrel";
  // The error names the target the caller asked for, not a temporary path beside it.
  EXPECT_EQ(ExpectFileError([&] { WriteFileAtomically(target, "records", false); }).path(), target);
  EXPECT_TRUE(Names(folder.path()).empty());
}

}  // namespace
}  // namespace pandrel
