// The Debian package as a packager and a user get it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cardfile_builder.h"
#include "install_support.h"

namespace pandrel::testing {
namespace {

// The Debian package as `make package` builds it, as ctest's DebianPackage.Build test built it
// before these tests: dpkg-buildpackage on a clean copy of the source tree. Each test reads that
// one package.
class DebianPackage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    deb_.clear();
    changes_.clear();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(kPackageDir, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind("pandrel-import_" PANDREL_VERSION "_", 0) != 0) continue;
      if (entry.path().extension() == ".deb") deb_ = entry.path();
      if (entry.path().extension() == ".changes") changes_ = entry.path();
    }
    root_ = new TempFolder;
    if (!deb_.empty())
      unpack_ = Shell("dpkg-deb -x " + Quoted(deb_.string()) + " " + Quoted(Unpacked().string()));
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(deb_.empty()) << "no package in " << kPackageDir
                               << "; ctest's DebianPackage.Build test builds it";
    ASSERT_EQ(unpack_.exit_code, 0) << unpack_.output;
  }

  static std::string Field(const std::string& name) {
    const ShellRun run = Shell("dpkg-deb -f " + Quoted(deb_.string()) + " " + name);
    return run.exit_code == 0 ? run.output : "";
  }
  static fs::path Unpacked() { return root_->path() / "root"; }

  static inline const fs::path kPackageDir = PANDREL_PACKAGE_DIR;
  static inline fs::path deb_, changes_;
  static inline TempFolder* root_ = nullptr;
  static inline ShellRun unpack_;
};

TEST_F(DebianPackage, IsNamedAndVersionedAsTheProject) {
  EXPECT_EQ(Field("Package"), "pandrel-import\n");
  EXPECT_EQ(Field("Version"), PANDREL_VERSION "\n");
  EXPECT_EQ(deb_.filename().string().rfind("pandrel-import_" PANDREL_VERSION "_", 0), 0u)
      << deb_.filename();
  EXPECT_EQ(Field("Maintainer"),
            "The Pandrel Import Manager developers <developers@pandrel.example.org>\n");
}

TEST_F(DebianPackage, DeclaresTheLibrariesItsProgramsNeedAndNothingHeavier) {
  const std::string depends = Field("Depends");
  std::set<std::string> versioned;  // "libc6 (>= 2.34)" gives libc6
  for (const std::string& entry : Between(", " + depends, ", ", " (>= ")) versioned.insert(entry);
  // The package always holds the windows (debian/rules builds them).
  const std::vector<std::string> needed = {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6",
                                           "libqt6widgets6"};
  for (const std::string& package : needed) {
    EXPECT_EQ(versioned.count(package), 1u)
        << package << " with a version is missing from Depends: " << depends;
  }
  // The windows' font, which no library link reveals.
  EXPECT_NE((", " + depends).find(", fonts-liberation"), std::string::npos) << depends;
  // qt6-wayland would bring the Wayland compositor and with it QML and Quick; Qt draws through
  // XWayland without it, so it is only suggested.
  EXPECT_EQ(Field("Recommends"), "\n");  // none
  for (const std::string& field : {Field("Depends"), Field("Recommends")}) {
    for (const char* heavy : {"qml", "quick", "wayland"}) {
      EXPECT_EQ(field.find(heavy), std::string::npos) << heavy << " in " << field;
    }
  }
}

// lintian on the package and its .changes: no error and no warning. Its informational notes are
// printed to read; they are the spelling that the program's own texts keep ("follwing").
TEST_F(DebianPackage, PassesLintianWithoutErrorsOrWarnings) {
  ASSERT_FALSE(changes_.empty()) << "no .changes in " << kPackageDir;
  const ShellRun lint =
      Shell("lintian --display-info --fail-on error,warning " + Quoted(changes_.string()));
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
  for (const std::string& line : Lines(lint.output)) {
    EXPECT_NE(line.rfind("E: ", 0), 0u) << line;
    EXPECT_NE(line.rfind("W: ", 0), 0u) << line;
    if (line.rfind("I: ", 0) == 0) std::printf("lintian %s\n", line.c_str());
  }
}

TEST_F(DebianPackage, HoldsTheInstallationUnderUsrWithItsDocumentation) {
  std::vector<std::string> expected;
  for (const std::string& file : ExpectedFiles()) {
    // Manual pages are compressed, as Debian ships them.
    expected.push_back("usr/" + file + (file.rfind("share/man/", 0) == 0 ? ".gz" : ""));
  }
  expected.insert(expected.end(), {"usr/share/doc/pandrel-import/changelog.gz",
                                   "usr/share/doc/pandrel-import/copyright"});
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FilesBelow(Unpacked()), expected);

  const std::string copyright = ReadFile(Unpacked() / "usr/share/doc/pandrel-import/copyright");
  EXPECT_EQ(copyright.rfind(
                "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/", 0),
            0u);
  EXPECT_NE(copyright.find("License: Expat"), std::string::npos);
}

// Installed in /usr/bin, which every PATH holds, the program is started by its name alone, as
// Debian's desktop entries do.
TEST_F(DebianPackage, DesktopEntryStartsTheProgramByName) {
  const std::string entry = ReadFile(Unpacked() / "usr/share/applications" / (kAppId + ".desktop"));
  EXPECT_EQ(EntryValue(entry, "Exec"), "pandrel-import %f") << entry;
}

TEST_F(DebianPackage, ProgramsAreHardenedStrippedAndRun) {
  for (const char* program : {"usr/bin/crd2pandrel", "usr/bin/pandrel-import"}) {
    const fs::path file = Unpacked() / program;
    ASSERT_TRUE(fs::exists(file)) << program << " is not in the package";
    // PIE, stack protector, fortify, RELRO and BIND_NOW; control-flow protection is not among
    // the flags dpkg-buildflags gives on Debian 12.
    const ShellRun hardening = Shell("hardening-check --nocfprotection " + Quoted(file.string()));
    EXPECT_EQ(hardening.exit_code, 0) << hardening.output;
    const ShellRun kind = Shell("file " + Quoted(file.string()));
    EXPECT_NE(kind.output.find(", stripped"), std::string::npos) << kind.output;
  }
  const ShellRun version =
      Shell(Quoted((Unpacked() / "usr/bin/crd2pandrel").string()) + " --version");
  EXPECT_EQ(version.output.rfind("crd2pandrel " PANDREL_VERSION "\n", 0), 0u) << version.output;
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
