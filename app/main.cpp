#include <QApplication>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "forms/form.h"
#include "forms/session_end.h"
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

// Runs the windows until the last one is unloaded, or until a signal ends the session: then
// every event loop ends at once (an import that runs goes on to its end without pulses or
// questions) and every window is unloaded, so that no scratch file is left behind.
int RunWindows(int argc, char** argv, int& ending_signal) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pandrel Import Manager"));
  // The name of its desktop entry, by which desktops give its windows the entry's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.pandrel.ImportManager"));
  // The program ends when no window is loaded any more, hidden ones included.
  QApplication::setQuitOnLastWindowClosed(false);
  forms::SetLastFormUnloadedHandler([] { QCoreApplication::quit(); });
  const forms::SessionEndSignals session_end([&ending_signal](int signal_number) {
    if (ending_signal != 0) return;
    ending_signal = signal_number;
    QCoreApplication::exit(128 + signal_number);
  });

  windows::Program program;
  program.pandrelImportFileOpen.Load().Show();
  const int status = QApplication::exec();
  if (ending_signal != 0) forms::UnloadAllForms();
  return status;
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
  int ending_signal = 0;
  const int status = RunWindows(argc, argv, ending_signal);
  if (ending_signal != 0) {
    // Everything is cleaned up: now end as the signal would have, so that whoever sent it sees so.
    ::signal(ending_signal, SIG_DFL);
    ::raise(ending_signal);
  }
  return status;
}
