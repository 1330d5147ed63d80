// The appearance tests under a desktop's dark theme, named by PANDREL_DESKTOP_THEME: the theme's
// files and variables are set up here, as a desktop session would have them, before the
// application reads them at its start. The themes need a display (GTK's opens one, and Qt reads
// KDE's colours only on X) and look for the session bus: an Xvfb with a bus of the test's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "cardfile_builder.h"
#include "x_session.h"

namespace {

namespace fs = std::filesystem;

void Set(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

void WriteFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// One colour per palette role in QPalette's order, a dark scheme as qt6ct's own dark ones are.
std::string Qt6ctDarkColours() {
  return "#ffe0e0e0, #ff3a3a3a, #ff5a5a5a, #ff4a4a4a, #ff202020, #ff2e2e2e, #ffe0e0e0, "
         "#ffffffff, #ffe0e0e0, #ff262626, #ff303030, #ff101010, #ff2a82da, #ffffffff, "
         "#ff5aa0ff, #ffc080ff, #ff2c2c2c, #ff000000, #ff303030, #ffe0e0e0, #80e0e0e0";
}

// Sets the theme up; gives what went wrong, or nothing.
std::string SetUpTheme(const std::string& theme, const fs::path& config) {
  Set("XDG_CONFIG_HOME", config.string());
  ::unsetenv("QT_STYLE_OVERRIDE");
  ::unsetenv("QT_QPA_PLATFORMTHEME");
  if (theme == "gtk_dark") {
    Set("XDG_CURRENT_DESKTOP", "GNOME");
    Set("QT_QPA_PLATFORMTHEME", "gtk3");
    Set("GTK_THEME", "Adwaita:dark");
  } else if (theme == "qt6ct_dark") {
    const fs::path scheme = config / "qt6ct" / "colors" / "dark.conf";
    const std::string colours = Qt6ctDarkColours();
    WriteFile(scheme, "[ColorScheme]\nactive_colors=" + colours + "\ninactive_colors=" + colours +
                          "\ndisabled_colors=" + colours + "\n");
    WriteFile(config / "qt6ct" / "qt6ct.conf",
              "[Appearance]\ncustom_palette=true\ncolor_scheme_path=" + scheme.string() +
                  "\nstyle=Fusion\n");
    Set("QT_QPA_PLATFORMTHEME", "qt6ct");
  } else if (theme == "kde_dark") {
    // Breeze Dark's colours, as Plasma 5 writes them into kdeglobals.
    WriteFile(config / "kdeglobals",
              "[General]\nColorScheme=BreezeDark\n\n"
              "[Colors:Window]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n\n"
              "[Colors:View]\nBackgroundNormal=35,38,41\nForegroundNormal=239,240,241\n\n"
              "[Colors:Button]\nBackgroundNormal=49,54,59\nForegroundNormal=239,240,241\n\n"
              "[Colors:Selection]\nBackgroundNormal=61,174,233\nForegroundNormal=239,240,241\n");
    Set("XDG_CURRENT_DESKTOP", "KDE");
    Set("KDE_SESSION_VERSION", "5");
  } else {
    return "no such desktop theme: " + theme;
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  const char* theme = std::getenv("PANDREL_DESKTOP_THEME");
  const pandrel::testing::TempFolder config;
  std::string problem = SetUpTheme(theme != nullptr ? theme : "", config.path() / "config");
  const pandrel::screen::XSession x;
  if (!x.error().empty()) problem = "no X server: " + x.error();
  Set("PANDREL_DESKTOP_THEME_PROBLEM", problem);
  if (!problem.empty()) {
    // The tests report the problem; the application starts where it can.
    Set("QT_QPA_PLATFORM", "offscreen");
  } else {
    pandrel::screen::ApplyEnvironment(x.Environment());
    Set("QT_QPA_PLATFORM", "xcb");
  }
  ::unsetenv("WAYLAND_DISPLAY");
  QApplication application(argc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  return RUN_ALL_TESTS();
}
