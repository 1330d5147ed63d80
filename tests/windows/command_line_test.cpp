// pandrel-import's command line, run as the binary the build made.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "cardfile_builder.h"

#ifndef PANDREL_IMPORT_PATH
#error "PANDREL_IMPORT_PATH must name the built pandrel-import binary"
#endif

namespace windows::testing {
namespace {

using pandrel::testing::ReadFile;
using pandrel::testing::TempFolder;

// What one run left behind. An exit code of -1 means the shell itself did not end normally.
struct ProgramRun {
  int exit_code = -1;  // 124: still running when its second was up
  std::string err;
};

// The arguments go into the shell command unquoted, so the shell splits "--codepage 1251" into two
// words. The run gets a fresh folder as both its current directory and HOME.
ProgramRun RunForASecond(const std::string& arguments) {
  const TempFolder folder;
  const std::string err = (folder.path() / "err").string();
  const std::string command = "cd '" + folder.path().string() + "' && HOME='" +
                              folder.path().string() + "' QT_QPA_PLATFORM=offscreen timeout 1 '" +
                              PANDREL_IMPORT_PATH + "' " + arguments + " >/dev/null 2>'" + err +
                              "'";
  // This is a wait status, not an exit code: on Linux an exit with 2 arrives as 512, and
  // WEXITSTATUS takes the 2 back out.
  const int status = std::system(command.c_str());
  // The error text is read here, while the temporary folder still exists.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(err)};
}

TEST(CommandLine, ACodePageKnownStartsTheWindows) {
  // One name of each form: bare number, cp prefix, and windows- prefix in mixed case.
  for (const char* name : {"1251", "cp932", "Windows-1250"}) {
    EXPECT_EQ(RunForASecond(std::string("--codepage ") + name).exit_code, 124) << name;
  }
}

TEST(CommandLine, AnUnknownCodePageIsAUsageErrorThatListsTheNamesAccepted) {
  const ProgramRun run = RunForASecond("--codepage koi8-r");
  EXPECT_EQ(run.exit_code, 2);
  // Qt may say a word about the environment first.
  EXPECT_NE(run.err.find("pandrel-import: --codepage: unknown code page \"koi8-r\"; the names "
                         "accepted are 874, 932, 936, 949, 950, 1250, 1251, 1252, 1253, 1254, "
                         "1255, 1256, 1257, 1258, also written cp1251 or windows-1251\n"),
            std::string::npos)
      << run.err;
  // Here the option comes last, with no value after it.
  EXPECT_EQ(RunForASecond("--codepage").exit_code, 2) << "a name is needed";
}

}  // namespace
}  // namespace windows::testing
