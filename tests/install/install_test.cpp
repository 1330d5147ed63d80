// The installed program as a user gets it: from `cmake --install` and from the Debian package.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "install_support.h"

namespace pandrel::testing {
namespace {

// One installation per test process, into a prefix that goes away with the process's folder.
class InstallTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = new TempFolder;
    install_ = InstallInto(Prefix());
  }
  // cmake --install writes the build's install_manifest.txt, which a user's own installation
  // needs for uninstalling: it is kept aside and put back, one installation at a time.
  static ShellRun InstallInto(const fs::path& prefix) {
    const TempFolder aside;
    const std::string manifest = Quoted(std::string(PANDREL_BUILD_DIR) + "/install_manifest.txt");
    const std::string kept = Quoted((aside.path() / "install_manifest.txt").string());
    return Shell("exec 9>" + Quoted(std::string(PANDREL_BUILD_DIR) + "/install_manifest.lock") +
                 " && flock 9 && { [ ! -e " + manifest + " ] || cp -p " + manifest + " " + kept +
                 "; } && " + Quoted(PANDREL_CMAKE) + " --install " + Quoted(PANDREL_BUILD_DIR) +
                 " --prefix " + Quoted(prefix.string()) + "; status=$?; if [ -e " + kept +
                 " ]; then mv -f " + kept + " " + manifest + "; else rm -f " + manifest +
                 "; fi; exit $status");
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
  REQUIRE_TOOL("desktop-file-validate", "desktop-file-utils");
  const fs::path entry = Prefix() / "share/applications" / (kAppId + ".desktop");
  const ShellRun validation = Shell("desktop-file-validate " + Quoted(entry.string()));
  EXPECT_EQ(validation.exit_code, 0) << validation.output;
  EXPECT_EQ(validation.output, "") << "hints or warnings";

  const std::string text = ReadFile(entry);
  const std::vector<std::string> exec = Words(EntryValue(text, "Exec"));
  ASSERT_EQ(exec.size(), 2u) << text;
  // By its full path: a desktop session's PATH may lack the prefix's bin.
  EXPECT_EQ(exec[0], (Prefix() / "bin/pandrel-import").string());
  EXPECT_TRUE(fs::exists(exec[0])) << exec[0] << " is not installed";
  EXPECT_EQ(exec[1], "%f") << "a Cardfile opened on the desktop reaches the program";
  EXPECT_EQ(EntryValue(text, "Icon"), kAppId)
      << "the icons are installed under the application's id";
  EXPECT_EQ(EntryValue(text, "MimeType"), kMimeType + ";");
}

// The metainfo passes AppStream's validator and names what is really installed: the programs it
// provides and a release for every version of debian/changelog, this one among them.
TEST_F(InstallTest, MetainfoIsValidAndNamesWhatIsInstalled) {
  REQUIRE_TOOL("appstreamcli", "appstream");
  const fs::path metainfo = Prefix() / "share/metainfo" / (kAppId + ".metainfo.xml");
  const ShellRun validation = Shell("appstreamcli validate --no-net " + Quoted(metainfo.string()));
  EXPECT_EQ(validation.exit_code, 0) << validation.output;

  const std::string text = ReadFile(metainfo);
  EXPECT_NE(text.find("<launchable type=\"desktop-id\">" + kAppId + ".desktop</launchable>"),
            std::string::npos);
  const std::vector<std::string> binaries = Between(text, "<binary>", "</binary>");
  EXPECT_EQ(binaries, (std::vector<std::string>{"pandrel-import", "crd2pandrel"}));
  for (const std::string& binary : binaries) {
    EXPECT_TRUE(fs::exists(Prefix() / "bin" / binary)) << binary << " is not installed";
  }
  EXPECT_NE(text.find("<release version=\"" PANDREL_VERSION "\""), std::string::npos)
      << "no release of the project's version";
  std::istringstream changelog(ReadFile(fs::path(PANDREL_SOURCE_DIR) / "debian/changelog"));
  for (std::string line; std::getline(changelog, line);) {
    if (line.rfind("pandrel-import (", 0) != 0) continue;
    const std::string version = line.substr(16, line.find(')') - 16);
    EXPECT_NE(text.find("<release version=\"" + version + "\""), std::string::npos)
        << "no release of " << version << ", which debian/changelog has";
  }
}

// The installed MIME type and desktop entry as desktops see them once the triggers of
// shared-mime-info and desktop-file-utils have built their caches: Cardfiles are known by their
// name and, under any name, by their first three bytes, and opening one starts the program with
// it, even where PATH lacks the prefix's bin. The program of an installation of its own is stood
// in for by a script that notes its arguments. gio runs in a session bus and runtime folder of
// the test's own, as on a desktop, where it tells the bus what it started.
TEST_F(InstallTest, CardfilesAreKnownByNameAndContentAndOpenWithTheProgram) {
  REQUIRE_TOOL("update-mime-database", "shared-mime-info");
  REQUIRE_TOOL("update-desktop-database", "desktop-file-utils");
  REQUIRE_TOOL("gio", "libglib2.0-bin");
  REQUIRE_TOOL("dbus-daemon", "dbus-daemon");
  screen::SessionBus bus;
  const std::string bus_problem = bus.Start();
  ASSERT_EQ(bus_problem, "");
  TempFolder data;  // the caches are built beside a copy, not in the installation itself
  const fs::path prefix = data.path() / "prefix";
  const ShellRun install = InstallInto(prefix);
  ASSERT_EQ(install.exit_code, 0) << install.output;
  const fs::path share = data.path() / "share";
  fs::create_directories(share / "mime/packages");
  fs::copy(prefix / "share/mime/packages", share / "mime/packages");
  fs::copy(prefix / "share/applications", share / "applications");
  for (const std::string& update :
       {"update-mime-database " + Quoted((share / "mime").string()),
        "update-desktop-database " + Quoted((share / "applications").string())}) {
    const ShellRun run = Shell(update);
    ASSERT_EQ(run.exit_code, 0) << update << ":\n" << run.output;
  }
  const fs::path arguments = data.path() / "arguments";
  fs::remove(prefix / "bin/pandrel-import");
  const fs::path stand_in = data.Write(
      "prefix/bin/pandrel-import",
      "#!/bin/sh\nprintf '%s\\n' \"$@\" >" + Quoted(arguments.string() + ".part") + " && mv " +
          Quoted(arguments.string() + ".part") + " " + Quoted(arguments.string()) + "\n");
  fs::permissions(stand_in, fs::perms::owner_all);
  const std::string environment = ShellSettings(bus.Environment()) +
                                  "env PATH=/usr/bin:/bin XDG_DATA_DIRS=" + Quoted(share.string()) +
                                  " XDG_DATA_HOME=" + Quoted((data.path() / "home").string()) +
                                  " XDG_CONFIG_HOME=" + Quoted((data.path() / "config").string()) +
                                  " ";

  struct Case {
    const char* name;
    std::string bytes;
    bool is_cardfile;
  };
  const std::string cardfile = CardfileBuilder().Card("Baker", "12 Mill Lane").Build();
  const Case cases[] = {
      {"address.crd", cardfile, true},
      {"ADDRESS.CRD", "not really", true},  // by the name alone, as the file list shows it
      {"mgc.bin", cardfile, true},
      {"rrg.bin", std::string("RRG\x01\x00\x00\x00", 7), true},
      {"dko.bin", std::string("DKO\x00\x00", 5), true},
      {"other.bin", std::string("MZ\x90\x00MGC", 7), false},
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.name);
    const fs::path file = data.Write(row.name, row.bytes);
    const ShellRun info =
        Shell(environment + "gio info -a standard::content-type " + Quoted(file.string()));
    ASSERT_EQ(info.exit_code, 0) << info.output;
    EXPECT_EQ(info.output.find("standard::content-type: " + kMimeType + "\n") != std::string::npos,
              row.is_cardfile)
        << info.output;
  }

  const ShellRun handler = Shell(environment + "gio mime " + kMimeType);
  EXPECT_NE(
      handler.output.find("Default application for “" + kMimeType + "”: " + kAppId + ".desktop"),
      std::string::npos)
      << handler.output;
  const fs::path opened = data.path() / "address.crd";
  const ShellRun open = Shell(environment + "gio open " + Quoted(opened.string()));
  ASSERT_EQ(open.exit_code, 0) << open.output;
  // gio returns once it has started the program, whose script may take a while on a busy machine.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!fs::exists(arguments) && std::chrono::steady_clock::now() < deadline) ::usleep(20'000);
  ASSERT_TRUE(fs::exists(arguments)) << "the program was not started within 30 seconds";
  EXPECT_EQ(ReadFile(arguments), opened.string() + "\n");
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

// Answered on the terminal before any window: without a display, which a window would need.
TEST_F(InstallTest, WindowsProgramAnswersItsCommandLineWithoutADisplay) {
  const std::string program =
      "cd / && env -i PATH=/usr/bin:/bin " + Quoted((Prefix() / "bin/pandrel-import").string());
  const ShellRun help = Shell(program + " --help");
  EXPECT_EQ(help.exit_code, 0) << help.output;
  for (const char* expected : {"[CARDFILE]", "-h, --help", "-v, --version"}) {
    EXPECT_NE(help.output.find(expected), std::string::npos) << expected << " in\n" << help.output;
  }
  const ShellRun version = Shell(program + " --version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "pandrel-import " PANDREL_VERSION
                            "\nMIT License, Copyright (c) 2026 The Pandrel Import Manager "
                            "developers\n");

  struct Usage {
    const char* arguments;
    const char* reason;
  };
  for (const Usage& wrong :
       {Usage{"--bogus", "Unknown option 'bogus'."}, Usage{"-x a.crd", "Unknown option 'x'."},
        Usage{"a.crd b.crd", "one CARDFILE at most"}}) {
    SCOPED_TRACE(wrong.arguments);
    const ShellRun run = Shell(program + " " + wrong.arguments);
    EXPECT_EQ(run.exit_code, 2) << run.output;
    EXPECT_EQ(run.output, std::string("pandrel-import: ") + wrong.reason +
                              "\nTry 'pandrel-import --help' for more information.\n");
  }
}

#endif

// The manual pages and --help describe the same commands.
class ManualPage : public InstallTest {
 protected:
  static std::string Page(const std::string& program = "crd2pandrel") {
    return ReadFile(Prefix() / "share/man/man1" / (program + ".1"));
  }

  // The section of the page from ".SH NAME" up to the next ".SH".
  static std::string Section(const std::string& page, const std::string& name) {
    const std::size_t start = page.find("\n.SH " + name + "\n");
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("\n.SH ", start + 1);
    return page.substr(start, end == std::string::npos ? std::string::npos : end - start);
  }
};

TEST_F(ManualPage, NamesTheOptionsThatHelpNames) {
  struct Program {
    const char* name;
    std::size_t fewest_options;
  };
  std::vector<Program> programs = {{"crd2pandrel", 9}};
  if (kWithWindows) programs.push_back({"pandrel-import", 4});
  for (const Program& program : programs) {
    SCOPED_TRACE(program.name);
    const ShellRun help = Shell(Quoted((Prefix() / "bin" / program.name).string()) + " --help");
    ASSERT_EQ(help.exit_code, 0) << help.output;

    // An option's line of --help starts with its names, up to the gap before its description:
    // "  -o,--output PATH  The file..." (CLI11), "  -h, --help  Displays..." (Qt).
    std::set<std::string> in_help;
    for (const std::string& line : Lines(help.output)) {
      const std::size_t first = line.find_first_not_of(' ');
      if (first == 0 || first == std::string::npos || line[first] != '-') continue;
      for (const std::string& name : Words(line.substr(first, line.find("  ", first) - first))) {
        if (name[0] == '-') in_help.insert(name);
      }
    }
    // The page's option list: one .TP item per option, its names written with \- for each dash.
    std::set<std::string> in_page;
    const std::vector<std::string> options = Lines(Section(Page(program.name), "OPTIONS"));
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
    EXPECT_GE(in_help.size(), program.fewest_options) << help.output;
    EXPECT_EQ(in_page, in_help);
  }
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

}  // namespace
}  // namespace pandrel::testing
