#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "forms/form.h"
#include "windows/pandrel_import_file_open.h"
#include "windows/program.h"

namespace {

// Qt aborts with a long complaint when it finds no display; a user deserves one line instead.
bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDisplay()) {
    std::fputs(
        "pandrel-import: no display to show its windows on; start it from a desktop "
        "session\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pandrel Import Manager"));
  // The name of its desktop entry, by which desktops give its windows the entry's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.pandrel.ImportManager"));
  // The program ends when no window is loaded any more, hidden ones included.
  QApplication::setQuitOnLastWindowClosed(false);
  forms::SetLastFormUnloadedHandler([] { QCoreApplication::quit(); });

  windows::Program program;
  program.pandrelImportFileOpen.Load().Show();
  return QApplication::exec();
}
