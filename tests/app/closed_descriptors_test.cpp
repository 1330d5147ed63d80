// The real pandrel-import started with one of its standard descriptors closed, as a desktop's
// launcher or a service manager may start it: the descriptor must stand on /dev/null, so that
// nothing the program opens later (an X connection, a scratch file) is taken for standard input,
// output or error, and an import must run as ever.

#include <gtest/gtest.h>
#include <locale.h>
#include <signal.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "cardfile_builder.h"
#include "import_manager_screen.h"
#include "table_rows.h"
#include "x_session.h"

#ifndef PANDREL_IMPORT_PATH
#error "PANDREL_IMPORT_PATH must name the built pandrel-import binary"
#endif

namespace pandrel::testing {
namespace {

using pandrel::testing::PrintTo;
using pandrel::testing::RowName;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct ClosedCase {
  const char* name;
  int fd;
  const char* closing;  // the shell's redirection that closes it
};

// What the program says for an errno value: it takes its locale from the environment, as every Qt
// program does, and this process does not.
std::string ReasonInUserLocale(int error_number) {
  const locale_t user = ::newlocale(LC_ALL_MASK, "", locale_t{});
  // Where the environment names no locale the system has, the program stays in C as this process.
  if (user == locale_t{}) return std::strerror(error_number);
  std::string reason = ::strerror_l(error_number, user);
  ::freelocale(user);
  return reason;
}

std::string LinkTarget(const fs::path& link) {
  std::error_code error;
  const fs::path target = fs::read_symlink(link, error);
  return error ? "(" + error.message() + ")" : target.string();
}

class ClosedDescriptor : public ::testing::TestWithParam<ClosedCase> {
 protected:
  TempFolder folder_;
  screen::XSession x_;
  screen::Child program_;
};

TEST_P(ClosedDescriptor, StandsOnDevNullAndTheImportRuns) {
  const ClosedCase& row = GetParam();
  if (!x_.error().empty()) {
    // A machine without a display server may skip; CI, which has scripts/setup's, may not.
    if (std::getenv("CI") != nullptr) FAIL() << "no X server: " << x_.error();
    GTEST_SKIP() << "no X server: " << x_.error();
  }
  const fs::path home = folder_.path() / "home";
  const fs::path cards = folder_.path() / "cards";
  fs::create_directories(home);
  fs::create_directories(cards);
  const std::string cardfile =
      CardfileBuilder().Card("Alpha", "one").Card("Beta", "two").Card("Gamma", "three").Build();
  std::ofstream(cards / "cards.crd", std::ios::binary) << cardfile;
  const fs::path log = folder_.path() / "program.log";

  // The shell closes the descriptor and becomes the program, which keeps its process id.
  program_ = x_.Start(
      {"/bin/sh", "-c", std::string("exec \"$0\" ") + row.closing, PANDREL_IMPORT_PATH},
      {"HOME=" + home.string(), "XDG_DATA_HOME=" + (home / "data").string(), "QT_QPA_PLATFORM"},
      cards, log);
  ASSERT_TRUE(x_.Focus("Select *.crd File to Import")) << ReadFile(log);
  const fs::path descriptor =
      "/proc/" + std::to_string(program_.pid()) + "/fd/" + std::to_string(row.fd);
  EXPECT_EQ(LinkTarget(descriptor), "/dev/null");

  x_.Run({"xdotool", "key", "--delay", "20", "Tab", "Tab", "Down", "Tab", "space"});
  const std::optional<screen::Window> manager = x_.Focus("Pandrel Import Manager");
  ASSERT_TRUE(manager) << ReadFile(log);
  x_.Run({"xdotool", "key", "space"});
  const fs::path scratch = home / "pandrel.tmp";
  const std::uintmax_t whole = 3 * 332;
  std::error_code error;
  // Over with the texts' pass and the final display: Save as blinks.
  EXPECT_TRUE(screen::WaitUntilImported(x_, *manager)) << "the import did not end";
  EXPECT_EQ(fs::file_size(scratch, error), whole) << ReadFile(log);
  EXPECT_EQ(LinkTarget(descriptor), "/dev/null");

  ASSERT_TRUE(program_.Signal(SIGTERM));
  const std::optional<int> status = program_.WaitStatus(screen::kPatience);
  ASSERT_TRUE(status.has_value()) << "still running a minute after the signal";
  EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM) << "wait status " << *status;
  EXPECT_FALSE(fs::exists(scratch));
  EXPECT_EQ(ReadFile(cards / "cards.crd"), cardfile);
}

INSTANTIATE_TEST_SUITE_P(Descriptors, ClosedDescriptor,
                         ::testing::Values(ClosedCase{"standard_input", 0, "<&-"},
                                           ClosedCase{"standard_output", 1, ">&-"},
                                           ClosedCase{"standard_error", 2, "2>&-"}),
                         RowName());

// --help and --version only print: with standard output closed they fail, and say so.
TEST(ClosedStandardOutput, FailsWhatOnlyPrints) {
  const TempFolder folder;
  for (const char* option : {"--help", "--version"}) {
    const fs::path said = folder.path() / "said";
    const std::string line =
        std::string("'") + PANDREL_IMPORT_PATH + "' " + option + " >&- 2>'" + said.string() + "'";
    const int status = std::system(line.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << option << ": " << status;
    EXPECT_EQ(ReadFile(said),
              "pandrel-import: standard output: " + ReasonInUserLocale(EBADF) + "\n")
        << option;
  }
}

}  // namespace
}  // namespace pandrel::testing
