// The installed program as a user gets it: from `cmake --install` and from the Debian package.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <filesystem>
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

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// The words of a line, split at spaces, commas and double quotes.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words(1);
  for (const char c : line) {
    if (c == ' ' || c == ',' || c == '"') {
      if (!words.back().empty()) words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  if (words.back().empty()) words.pop_back();
  return words;
}

// Every text between `open` and `close` in `text`.
std::vector<std::string> Between(const std::string& text, const std::string& open,
                                 const std::string& close) {
  std::vector<std::string> found;
  for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, at)) {
    at += open.size();
    const std::size_t end = text.find(close, at);
    if (end == std::string::npos) break;
    found.push_back(text.substr(at, end - at));
  }
  return found;
}

// The value of a key of a desktop entry, or empty.
[[maybe_unused]] std::string EntryValue(const std::string& entry, const std::string& key) {
  for (const std::string& line : Lines(entry)) {
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return {};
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
[[maybe_unused]] std::pair<unsigned, unsigned> PngSize(const fs::path& file) {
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

#if PANDREL_WITH_WINDOWS  // the desktop entry and what comes with it
TEST_F(InstallTest, IconsHaveTheSizesTheirFoldersName) {
  for (const int size : kIconSizes) {
    const std::string name = std::to_string(size) + "x" + std::to_string(size);
    const fs::path icon = Prefix() / "share/icons/hicolor" / name / "apps" / (kAppId + ".png");
    const auto [width, height] = PngSize(icon);
    EXPECT_EQ(width, static_cast<unsigned>(size)) << icon;
    EXPECT_EQ(height, static_cast<unsigned>(size)) << icon;
  }
}

TEST_F(InstallTest, DesktopEntryIsValidAndStartsTheInstalledProgram) {
  if (!HaveTool("desktop-file-validate")) {
    GTEST_SKIP() << "desktop-file-validate is not installed (Debian package desktop-file-utils)";
  }
  const fs::path entry = Prefix() / "share/applications" / (kAppId + ".desktop");
  const ShellRun validation = Shell("desktop-file-validate " + Quoted(entry.string()));
  EXPECT_EQ(validation.exit_code, 0) << validation.output;
  EXPECT_EQ(validation.output, "") << "hints or warnings";

  const std::string text = ReadFile(entry);
  const std::vector<std::string> exec = Words(EntryValue(text, "Exec"));
  ASSERT_FALSE(exec.empty()) << text;
  EXPECT_TRUE(fs::exists(Prefix() / "bin" / exec[0])) << exec[0] << " is not installed";
  EXPECT_EQ(EntryValue(text, "Icon"), kAppId)
      << "the icons are installed under the application's id";
}

TEST_F(InstallTest, MetainfoIsValidAndNamesWhatIsInstalled) {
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
  const std::vector<std::string> binaries = Between(text, "<binary>", "</binary>");
  for (const std::string& binary : binaries) {
    EXPECT_TRUE(fs::exists(Prefix() / "bin" / binary)) << binary << " is not installed";
  }
  EXPECT_EQ(binaries.size(), 2u) << "both executables are provided";
}

#endif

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

#if PANDREL_WITH_WINDOWS
TEST_F(InstallTest, InstalledWindowsStartAwayFromTheBuildTree) {
  if (!HaveTool("timeout")) GTEST_SKIP() << "timeout (coreutils) is not installed";
  TempFolder home;
  // Still running when its second is up: the program started and waits for its user.
  const ShellRun run = Shell(
      "cd / && env -i PATH=/usr/bin:/bin HOME=" + Quoted(home.path().string()) +
      " QT_QPA_PLATFORM=offscreen timeout 1 " + Quoted((Prefix() / "bin/pandrel-import").string()));
  EXPECT_EQ(run.exit_code, 124) << run.output;
}

#endif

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

  // An option's line of --help starts with its names, up to two spaces or the line's end:
  // "  -o, --output PATH   The file ...".
  std::set<std::string> in_help;
  for (const std::string& line : Lines(help.output)) {
    const std::size_t first = line.find_first_not_of(' ');
    if (first == 0 || first == std::string::npos || line[first] != '-') continue;
    const std::string names = line.substr(first, line.find("  ", first) - first);
    for (const std::string& name : Words(names)) {
      if (name[0] == '-') in_help.insert(name);
    }
  }
  // The page's option list: one .TP item per option, its names written with \- for each dash.
  std::set<std::string> in_page;
  const std::vector<std::string> options = Lines(Section(Page(), "OPTIONS"));
  for (std::size_t i = 0; i + 1 < options.size(); ++i) {
    if (options[i] != ".TP") continue;
    std::string item = options[i + 1];
    for (std::size_t at = item.find("\\-"); at != std::string::npos; at = item.find("\\-", at)) {
      item.erase(at, 1);
    }
    for (const std::string& word : Words(item)) {
      if (word.size() > 1 && word[0] == '-' &&
          word.find_first_not_of("-abcdefghijklmnopqrstuvwxyz") == std::string::npos) {
        in_page.insert(word);
      }
    }
  }
  EXPECT_GE(in_help.size(), 9u) << help.output;
  EXPECT_EQ(in_page, in_help);
}

TEST_F(ManualPage, GivesTheExitStatusesThatHelpGives) {
  const ShellRun help = Shell(Quoted((Prefix() / "bin/crd2pandrel").string()) + " --help");
  ASSERT_EQ(help.exit_code, 0) << help.output;
  // "Exit status:", then a line for each: "  0  every CARDFILE converted ...".
  const std::size_t block = help.output.find("\nExit status:\n");
  ASSERT_NE(block, std::string::npos) << help.output;
  std::set<std::string> in_help;
  for (const std::string& line : Lines(help.output.substr(block + 1))) {
    if (line.size() > 3 && line.rfind("  ", 0) == 0 && std::isdigit(line[2]) != 0) {
      in_help.insert(line.substr(2, line.find(' ', 2) - 2));
    }
  }
  // The page's list: ".TP", then ".B" and the status.
  std::set<std::string> in_page;
  const std::vector<std::string> section = Lines(Section(Page(), "EXIT STATUS"));
  for (std::size_t i = 0; i + 1 < section.size(); ++i) {
    if (section[i] == ".TP" && section[i + 1].rfind(".B ", 0) == 0) {
      in_page.insert(section[i + 1].substr(3));
    }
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
  std::set<std::string> versioned;  // "libc6 (>= 2.34)" gives libc6
  for (const std::string& entry : Between(", " + depends, ", ", " (>= ")) versioned.insert(entry);
  std::vector<std::string> needed = {"libc6", "libstdc++6"};
  if (kWithWindows) needed.insert(needed.end(), {"libqt6core6", "libqt6gui6", "libqt6widgets6"});
  for (const std::string& package : needed) {
    EXPECT_EQ(versioned.count(package), 1u)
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
  EXPECT_EQ(version.output, "crd2pandrel " PANDREL_VERSION "\nLicense: MIT\n");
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
