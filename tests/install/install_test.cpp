// The installed program as a user gets it: from `cmake --install` and from the Debian package.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile_builder.h"

namespace pandrel::testing {
namespace {

namespace fs = std::filesystem;

constexpr int kIconSizes[] = {PANDREL_ICON_SIZES};
constexpr bool kWithWindows = PANDREL_WITH_WINDOWS != 0;
const std::string kAppId = PANDREL_APP_ID;

struct ShellRun {
  int exit_code = -1;
  std::string output;  // standard output and error together, to show on a failure
};

std::string Quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

ShellRun Shell(const std::string& command) {
  ShellRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return run;
  std::array<char, 4096> buffer{};
  std::size_t got = 0;
  while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
    run.output.append(buffer.data(), got);
  const int status = ::pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

bool HaveTool(const std::string& name) {
  return Shell("command -v " + Quoted(name) + " >/dev/null").exit_code == 0;
}

// Every file (not folder) below `root`, as paths relative to it, sorted.
std::vector<std::string> FilesBelow(const fs::path& root) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (!entry.is_directory()) files.push_back(fs::relative(entry.path(), root).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The files an installation must hold, relative to its prefix.
std::vector<std::string> ExpectedFiles() {
  std::vector<std::string> files = {"bin/crd2pandrel", "share/man/man1/crd2pandrel.1"};
  if (kWithWindows) {
    files.insert(files.end(), {"bin/pandrel-import", "share/man/man1/pandrel-import.1",
                               "share/applications/" + kAppId + ".desktop",
                               "share/metainfo/" + kAppId + ".metainfo.xml"});
    for (const int size : kIconSizes) {
      files.push_back("share/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) +
                      "/apps/" + kAppId + ".png");
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The width and height a PNG file says it has, or {0, 0} when it is no PNG.
std::pair<unsigned, unsigned> PngSize(const fs::path& file) {
  const std::string bytes = ReadFile(file);
  if (bytes.size() < 24 || bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
      bytes.compare(12, 4, "IHDR") != 0) {
    return {0, 0};
  }
  const auto big_endian = [&bytes](std::size_t at) {
    unsigned value = 0;
    for (std::size_t i = 0; i < 4; ++i)
      value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return {big_endian(16), big_endian(20)};
}

// One installation per test process, into a prefix that goes away with the process's folder.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    install_ = Shell(Quoted(PANDREL_CMAKE) + " --install " + Quoted(PANDREL_BUILD_DIR) +
                     " --prefix " + Quoted(Prefix().string()));
  }
  static void TearDownTestSuite() {
    delete folder_;
    folder_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(install_.exit_code, 0) << "cmake --install failed:\n" << install_.output;
  }

  static fs::path Prefix() { return folder_->path() / "prefix"; }

  static inline TempFolder* folder_ = nullptr;
  static inline ShellRun install_;
};

TEST_F(InstallTest, PutsEveryFileInItsPlaceAndNothingElse) {
  EXPECT_EQ(FilesBelow(Prefix()), ExpectedFiles());
  for (const char* program : {"bin/crd2pandrel", "bin/pandrel-import"}) {
    if (!fs::exists(Prefix() / program)) continue;  // the list above tells which are missing
    struct stat info {};
    ASSERT_EQ(::stat((Prefix() / program).c_str(), &info), 0);
    EXPECT_NE(info.st_mode & S_IXOTH, 0u) << program << " is not executable by everyone";
  }
}

TEST_F(InstallTest, IconsHaveTheSizesTheirFoldersName) {
  if (!kWithWindows) GTEST_SKIP() << "built without the windows, so without the desktop icons";
  for (const int size : kIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon = Prefix() / "share/icons/hicolor" / name / "apps" / (kAppId + ".png");
    const auto [width, height] = PngSize(icon);
    EXPECT_EQ(width, static_cast<unsigned>(size)) << icon;
    EXPECT_EQ(height, static_cast<unsigned>(size)) << icon;
  }
}

TEST_F(InstallTest, DesktopEntryIsValidAndStartsTheInstalledProgram) {
  if (!kWithWindows) GTEST_SKIP() << "built without the windows, so without a desktop entry";
  if (!HaveTool("desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  }
  const fs::path entry = Prefix() / "share/applications" / (kAppId + ".desktop");
  const ShellRun validation = Shell("desktop-file-validate " + Quoted(entry.string()));
  EXPECT_EQ(validation.exit_code, 0) << validation.output;
  EXPECT_EQ(validation.output, "") << "hints or warnings";

  const std::string text = ReadFile(entry);
  std::smatch exec, icon;
  ASSERT_TRUE(std::regex_search(text, exec, std::regex("\nExec=([^ \n]+)")));
  EXPECT_TRUE(fs::exists(Prefix() / "bin" / exec[1].str())) << exec[1] << " is not installed";
  ASSERT_TRUE(std::regex_search(text, icon, std::regex("\nIcon=([^\n]+)")));
  EXPECT_EQ(icon[1].str(), kAppId) << "the icons are installed under the application's id";
}

TEST_F(InstallTest, MetainfoIsValidAndNamesWhatIsInstalled) {
  if (!kWithWindows) GTEST_SKIP() << "built without the windows, so without AppStream metainfo";
  if (!HaveTool("appstreamcli")) {
    GTEST_SKIP() << "appstreamcli is not installed (Debian package appstream)";
  }
  const fs::path metainfo = Prefix() / "share/metainfo" / (kAppId + ".metainfo.xml");
  const ShellRun validation = Shell("appstreamcli validate --no-net " + Quoted(metainfo.string()));
  EXPECT_EQ(validation.exit_code, 0) << validation.output;

  const std::string text = ReadFile(metainfo);
  EXPECT_NE(text.find("<id>" + kAppId + "</id>"), std::string::npos);
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"),
            std::string::npos);
  EXPECT_NE(text.find("<release version=\"" PANDREL_VERSION "\""), std::string::npos)
      << "the release does not carry the project's version";
  const std::regex binary("<binary>([^<]+)</binary>");
  int binaries = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), binary);
       it != std::sregex_iterator(); ++it, ++binaries) {
    EXPECT_TRUE(fs::exists(Prefix() / "bin" / (*it)[1].str())) << (*it)[1] << " is not installed";
  }
  EXPECT_EQ(binaries, 2) << "both executables are provided";
}

TEST_F(InstallTest, InstalledCommandWorksAwayFromTheBuildTree) {
  TempFolder work;
  work.Write("address.crd",
             CardfileBuilder().Card("Baker", "12 Mill Lane").Card("Dunn", "Elm").Build());
  const ShellRun run =
      Shell("cd " + Quoted(work.path().string()) + " && env -i PATH=/usr/bin:/bin " +
            Quoted((Prefix() / "bin/crd2pandrel").string()) + " address.crd");
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "address.crd -> address.pandrel: 2 Cards\n");
  EXPECT_EQ(ReadFile(work.path() / "address.pandrel"),
            CompleteRecord("Baker", "56 Qmpp Peri") + CompleteRecord("Dunn", "Ipq"));
}

TEST_F(InstallTest, InstalledWindowsStartAwayFromTheBuildTree) {
  if (!kWithWindows) GTEST_SKIP() << "built without the windows";
  if (!HaveTool("timeout")) GTEST_SKIP() << "timeout (coreutils) is not installed";
  TempFolder home;
  // Still running when its second is up: the program started and waits for its user.
  const ShellRun run = Shell(
      "cd / && env -i PATH=/usr/bin:/bin HOME=" + Quoted(home.path().string()) +
      " QT_QPA_PLATFORM=offscreen timeout 1 " + Quoted((Prefix() / "bin/pandrel-import").string()));
  EXPECT_EQ(run.exit_code, 124) << run.output;
}

// The manual page and --help describe the same command.
class ManualPage : public InstallTest {
 protected:
  static std::string Page() { return ReadFile(Prefix() / "share/man/man1/crd2pandrel.1"); }

  // The section of the page from ".SH NAME" up to the next ".SH".
  static std::string Section(const std::string& page, const std::string& name) {
    const std::size_t start = page.find("\n.SH " + name + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
};

TEST_F(ManualPage, NamesTheOptionsThatHelpNames) {
  const ShellRun help = Shell(Quoted((Prefix() / "bin/crd2pandrel").string()) + " --help");
  ASSERT_EQ(help.exit_code, 0) << help.output;

  const std::regex help_option(R"((?:^|\n)\s+(?:(-\w),)?(--[\w-]+))");
  std::set<std::string> in_help;
  for (auto it = std::sregex_iterator(help.output.begin(), help.output.end(), help_option);
       it != std::sregex_iterator(); ++it) {
    if ((*it)[1].matched) in_help.insert((*it)[1].str());
    in_help.insert((*it)[2].str());
  }
  // The page's option list: one .TP item per option, its names written with \- for each dash.
  const std::string options = Section(Page(), "OPTIONS");
  const std::regex page_item(R"(\n\.TP\n\.B[IR]? ([^\n]+))");
  const std::regex page_name(R"((?:\\-){1,2}[\w-]+)");
  std::set<std::string> in_page;
  for (auto item = std::sregex_iterator(options.begin(), options.end(), page_item);
       item != std::sregex_iterator(); ++item) {
    const std::string line = (*item)[1].str();
    for (auto name = std::sregex_iterator(line.begin(), line.end(), page_name);
         name != std::sregex_iterator(); ++name) {
      in_page.insert(std::regex_replace(name->str(), std::regex(R"(\\-)"), "-"));
    }
  }
  EXPECT_GE(in_help.size(), 9u) << help.output;
  EXPECT_EQ(in_page, in_help);
}

TEST_F(ManualPage, GivesTheExitStatusesThatHelpGives) {
  const ShellRun help = Shell(Quoted((Prefix() / "bin/crd2pandrel").string()) + " --help");
  ASSERT_EQ(help.exit_code, 0) << help.output;
  std::smatch footer;
  ASSERT_TRUE(std::regex_search(help.output, footer, std::regex("Exit status: ([^\n]+)")))
      << help.output;
  std::set<std::string> in_help;
  const std::string statuses = footer[1].str();
  const std::regex help_status(R"((?:^|, )(\d+) )");
  for (auto it = std::sregex_iterator(statuses.begin(), statuses.end(), help_status);
       it != std::sregex_iterator(); ++it) {
    in_help.insert((*it)[1].str());
  }
  const std::string section = Section(Page(), "EXIT STATUS");
  std::set<std::string> in_page;
  const std::regex page_status(R"(\n\.TP\n\.B (\d+)\n)");
  for (auto it = std::sregex_iterator(section.begin(), section.end(), page_status);
       it != std::sregex_iterator(); ++it) {
    in_page.insert((*it)[1].str());
  }
  EXPECT_EQ(in_help, (std::set<std::string>{"0", "1", "2"}));
  EXPECT_EQ(in_page, in_help);
}

TEST_F(ManualPage, RendersWithoutWarnings) {
  if (!HaveTool("groff")) GTEST_SKIP() << "groff is not installed (Debian package groff-base)";
  for (const char* page : {"crd2pandrel.1", "pandrel-import.1"}) {
    const fs::path file = Prefix() / "share/man/man1" / page;
    if (!fs::exists(file)) continue;  // built without the windows
    const ShellRun render = Shell("groff -man -Tutf8 -ww -z " + Quoted(file.string()));
    EXPECT_EQ(render.exit_code, 0) << page << ":\n" << render.output;
    EXPECT_EQ(render.output, "") << page;
  }
}

// The Debian package, built by CPack from the same install rules into a throw-away folder.
class DebianPackage : public InstallTest {
 protected:
  static void SetUpTestSuite() {
    InstallTest::SetUpTestSuite();
    missing_tool_.clear();
    for (const char* tool : {"dpkg-deb", "dpkg-shlibdeps"}) {
      if (!HaveTool(tool)) missing_tool_ = tool;
    }
    if (!missing_tool_.empty()) return;
    cpack_ = Shell(Quoted(PANDREL_CPACK) + " --config " +
                   Quoted(std::string(PANDREL_BUILD_DIR) + "/CPackConfig.cmake") + " -B " +
                   Quoted((folder_->path() / "package").string()));
    for (const auto& entry : fs::directory_iterator(folder_->path() / "package")) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
  }
  void SetUp() override {
    InstallTest::SetUp();
    if (!missing_tool_.empty()) {
      GTEST_SKIP() << missing_tool_ << " is not installed (Debian package dpkg-dev)";
    }
    ASSERT_EQ(cpack_.exit_code, 0) << cpack_.output;
    ASSERT_FALSE(deb_.empty()) << "cpack made no .deb:\n" << cpack_.output;
  }

  static std::string Field(const std::string& name) {
    const ShellRun run = Shell("dpkg-deb -f " + Quoted(deb_.string()) + " " + name);
    return run.exit_code == 0 ? run.output : "";
  }

  static inline std::string missing_tool_;
  static inline ShellRun cpack_;
  static inline fs::path deb_;
};

TEST_F(DebianPackage, IsNamedAndVersionedAsTheProject) {
  EXPECT_EQ(Field("Package"), "pandrel-import\n");
  EXPECT_EQ(Field("Version"), PANDREL_VERSION "\n");
  EXPECT_EQ(deb_.filename().string().rfind("pandrel-import_" PANDREL_VERSION "_", 0), 0u)
      << deb_.filename();
}

TEST_F(DebianPackage, DeclaresTheLibrariesItsProgramsNeed) {
  const std::string depends = Field("Depends");
  // As regular expressions: a package name, then the lowest version that will do.
  std::vector<std::string> needed = {"libc6", "libstdc\\+\\+6"};
  if (kWithWindows) needed.insert(needed.end(), {"libqt6core6", "libqt6gui6", "libqt6widgets6"});
  for (const std::string& package : needed) {
    EXPECT_TRUE(std::regex_search(depends, std::regex("(^|, )" + package + " \\(>= [^)]+\\)")))
        << package << " with a version is missing from Depends: " << depends;
  }
}

TEST_F(DebianPackage, HoldsTheInstallationUnderUsrAndItRuns) {
  const fs::path root = folder_->path() / "root";
  const ShellRun unpack =
      Shell("dpkg-deb -x " + Quoted(deb_.string()) + " " + Quoted(root.string()));
  ASSERT_EQ(unpack.exit_code, 0) << unpack.output;
  EXPECT_EQ(FilesBelow(root / "usr"), ExpectedFiles());
  EXPECT_EQ(FilesBelow(root), [] {
    std::vector<std::string> under_usr;
    for (const std::string& file : ExpectedFiles()) under_usr.push_back("usr/" + file);
    return under_usr;
  }()) << "the package puts files outside /usr";

  // Stripped as a package's programs are, and still working.
  const ShellRun version = Shell(Quoted((root / "usr/bin/crd2pandrel").string()) + " --version");
  EXPECT_EQ(version.output, "crd2pandrel " PANDREL_VERSION "\n");
  if (HaveTool("file")) {
    const ShellRun kind = Shell("file " + Quoted((root / "usr/bin/crd2pandrel").string()));
    EXPECT_NE(kind.output.find(", stripped"), std::string::npos) << kind.output;
  }
}

TEST_F(DebianPackage, GivesEveryFileAndFolderToRoot) {
  const ShellRun listing = Shell("dpkg-deb -c " + Quoted(deb_.string()));
  ASSERT_EQ(listing.exit_code, 0) << listing.output;
  std::istringstream lines(listing.output);
  std::string line;
  while (std::getline(lines, line)) EXPECT_NE(line.find(" root/root "), std::string::npos) << line;
}

}  // namespace
}  // namespace pandrel::testing
