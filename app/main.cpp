#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

#include "forms/file_names.h"
#include "forms/form.h"
#include "forms/session_end.h"
#include "pandrel/code_page.h"
#include "pandrel/messages.h"
#include "windows/program.h"

#ifndef PANDREL_VERSION
#error "PANDREL_VERSION must hold the project's version"
#endif

namespace {

constexpr int kExitUsage = 2;

// Qt aborts with a long complaint when it finds no display; a user deserves one line instead.
bool HasDisplay() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

struct StartOptions {
  QString cardfile;  // absolute, or empty to start with the file selection alone
  // The page the Cardfiles' texts are shown in; the user's locale chooses without --codepage.
  pandrel::CodePage code_page = pandrel::CodePage::OfUserLocale();
};

// Reads the command line before any window exists, so that --help, --version and wrong usage
// answer on the terminal, also where there is no display. Gives the exit status to end with,
// or the options to start with.
std::optional<int> ParseCommandLine(int argc, char** argv, StartOptions& options) {
  const QCoreApplication parsing(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Imports the cards of Windows 3.x Cardfiles into Pandrel."));
  // Not addHelpOption: its --help-all offers Qt's own options, which this parser, running
  // before the application, does not take.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays this help."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Displays the version and the licence."));
  const QCommandLineOption codepage(QStringLiteral("codepage"),
                                    QStringLiteral("The Windows code page of the Cardfiles."),
                                    QStringLiteral("NAME"));
  parser.addOptions({help, version, codepage});
  parser.addPositionalArgument(
      QStringLiteral("CARDFILE"),
      QStringLiteral("The Cardfile to import, as if chosen in the file selection and selected."),
      QStringLiteral("[CARDFILE]"));
  const auto usage_error = [](const QString& reason) {
    std::fprintf(stderr, "pandrel-import: %s\nTry 'pandrel-import --help' for more information.\n",
                 qPrintable(reason));
    return kExitUsage;
  };
  // Decoded here rather than by QCoreApplication::arguments(), which loses the bytes of a file
  // name that is not UTF-8.
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << forms::NameFromBytes(argv[i]);
  if (!parser.parse(arguments)) return usage_error(parser.errorText());
  if (parser.isSet(help)) {
    std::fputs(qPrintable(parser.helpText()), stdout);
    return EXIT_SUCCESS;
  }
  if (parser.isSet(version)) {
    std::fputs(pandrel::messages::VersionText("pandrel-import", PANDREL_VERSION).c_str(), stdout);
    return EXIT_SUCCESS;
  }
  if (parser.isSet(codepage)) {
    const QString name = parser.value(codepage);
    auto page = pandrel::CodePage::Named(name.toStdString());
    if (!page) {
      return usage_error(
          QString::fromStdString(pandrel::messages::UnknownCodePage(name.toStdString())));
    }
    options.code_page = *page;
  }
  const QStringList cardfiles = parser.positionalArguments();
  if (cardfiles.size() > 1) return usage_error(QStringLiteral("one CARDFILE at most"));
  // Made absolute now: the import manager changes the current directory when it loads.
  if (!cardfiles.isEmpty()) {
    const QString& cardfile = cardfiles.front();
    options.cardfile = QDir::cleanPath(
        cardfile.startsWith(u'/') ? cardfile : forms::CurrentFolder() + u'/' + cardfile);
  }
  return std::nullopt;
}

// Runs the windows until the last one is unloaded, or until a signal ends the session: then
// every event loop ends at once (an import that runs goes on to its end without pulses or
// questions) and every window is unloaded, so that no scratch file is left behind.
int RunWindows(int argc, char** argv, const StartOptions& options, int& ending_signal) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Pandrel Import Manager"));
  // The name of its desktop entry, by which desktops give its windows the entry's icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.pandrel.ImportManager"));
  // The program ends when no window is loaded any more, hidden ones included.
  QApplication::setQuitOnLastWindowClosed(false);
  forms::SetLastFormUnloadedHandler([] { QCoreApplication::quit(); });
  forms::SessionEndSignals session_end([&ending_signal](int signal_number) {
    if (ending_signal != 0) return;
    ending_signal = signal_number;
    QCoreApplication::exit(128 + signal_number);
  });

  windows::Program program;
  program.code_page = options.code_page;
  // An ending that cannot wait for a blocked event loop still removes the scratch file of the
  // import manager loaded last, and the private folder made for it.
  QObject::connect(&program, &windows::Program::FormLoaded, &program, [&program, &session_end] {
    if (!program.import_session) return;
    const std::filesystem::path& scratch = program.import_session->ScratchPath();
    std::vector<std::filesystem::path> paths{scratch};
    const pandrel::WorkingDirectoryTable& table = program.working_directories;
    const std::filesystem::path folder = scratch.parent_path();
    const auto is_folder = [&folder](const std::filesystem::path& other) {
      std::error_code unknown;
      return other == folder || std::filesystem::equivalent(other, folder, unknown);
    };
    if (!is_folder(table.fallback) &&
        std::none_of(table.candidates.begin(), table.candidates.end(), is_folder)) {
      paths.push_back(folder);
    }
    session_end.LeaveNothingAt(std::move(paths));
  });
  program.ShowFileSelection();
  if (!options.cardfile.isEmpty()) {
    // From the event loop, as a click would come, so that its message boxes have one to run in.
    QTimer::singleShot(0, &program,
                       [&program, &options] { program.OpenCardfile(options.cardfile); });
  }
  const int status = QApplication::exec();
  if (ending_signal != 0) forms::UnloadAllForms();
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  StartOptions options;
  if (const std::optional<int> exit_status = ParseCommandLine(argc, argv, options)) {
    return *exit_status;
  }
  if (!HasDisplay()) {
    std::fputs(
        "pandrel-import: no display to show its windows on; start it from a desktop "
        "session\n",
        stderr);
    return 1;
  }
  int ending_signal = 0;
  const int status = RunWindows(argc, argv, options, ending_signal);
  if (ending_signal != 0) {
    // Everything is cleaned up: now end as the signal would have, so that whoever sent it sees so.
    ::signal(ending_signal, SIG_DFL);
    ::raise(ending_signal);
  }
  return status;
}
