#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "display_choice.h"
#include "forms/file_names.h"
#include "forms/form.h"
#include "forms/session_end.h"
#include "pandrel/code_page.h"
#include "pandrel/messages.h"
#include "pandrel/standard_descriptors.h"
#include "windows/program.h"

#ifndef PANDREL_VERSION
#error "PANDREL_VERSION must hold the project's version"
#endif

namespace {

constexpr int kExitUsage = 2;

// What --help and --version print is all they do: output that did not reach standard output
// (closed, a full disk) is a failure, said on standard error.
int EndPrinting(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) < 0 || std::fflush(stdout) != 0) {
    std::fprintf(stderr, "pandrel-import: standard output: %s\n", std::strerror(errno));
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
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
      QStringLiteral("Imports the cards of Windows 3.x Cardfiles into Pandrel.\n"
                     "Qt's standard options (-style, -platform, -display, ...) are taken too."));
  // Not addHelpOption: its --help-all lists Qt's own options as this parser's, which only lets
  // them through to QApplication.
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Displays this help."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Displays the version and the licence."));
  const QCommandLineOption codepage(QStringLiteral("codepage"),
                                    QStringLiteral("The Windows code page of the Cardfiles."),
                                    QStringLiteral("NAME"));
  parser.addOptions({help, version, codepage});
  // Qt's own options, which QApplication takes later: known here so that they are no usage
  // error, and read as Qt reads them, with one dash and a whole word.
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  for (const char* name :
       {"platform", "platformpluginpath", "platformtheme", "plugin", "display", "style",
        "stylesheet", "qwindowgeometry", "geometry", "qwindowicon", "icon", "qwindowtitle", "title",
        "session", "name", "visual", "qmljsdebugger", "dialogs", "fontengine"}) {
    QCommandLineOption qt_option(QString::fromLatin1(name));
    qt_option.setValueName(QStringLiteral("VALUE"));
    qt_option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt_option);
  }
  for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync", "testability"}) {
    QCommandLineOption qt_flag(QString::fromLatin1(name));
    qt_flag.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(qt_flag);
  }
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
  if (parser.isSet(help)) return EndPrinting(parser.helpText().toStdString());
  if (parser.isSet(version)) {
    return EndPrinting(pandrel::messages::VersionText("pandrel-import", PANDREL_VERSION));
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
  program.DecodeTextsIn(options.code_page);
  // An ending that cannot wait for a blocked event loop still removes the scratch file of the
  // import manager loaded last, and the private folder made for it.
  QObject::connect(&program, &windows::Program::FormLoaded, &program, [&program, &session_end] {
    if (program.CurrentImportSession() == nullptr) return;
    session_end.LeaveNothingAt(program.ScratchPaths());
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
  pandrel::OpenClosedStandardDescriptors();
  StartOptions options;
  if (const std::optional<int> exit_status = ParseCommandLine(argc, argv, options)) {
    return *exit_status;
  }
  const std::vector<std::string> args(argv, argv + argc);
  const app::DisplayChoice display = app::ChooseDisplay(app::RequestOf(args));
  if (!display.error.empty()) {
    std::fprintf(stderr, "%s\n", display.error.c_str());
    return 1;
  }
  // The chosen platform replaces the one asked for, also a -platform that named a list.
  std::vector<char*> qt_argv(argv, argv + argc);
  if (!display.platform.empty()) {
    qputenv("QT_QPA_PLATFORM", QByteArray::fromStdString(display.platform));
    for (std::size_t i = 1; i + 1 < args.size(); ++i) {
      if (args[i] == "-platform" || args[i] == "--platform") {
        qt_argv[i + 1] = const_cast<char*>(display.platform.c_str());
      }
    }
  }
  qt_argv.push_back(nullptr);
  int ending_signal = 0;
  const int status = RunWindows(argc, qt_argv.data(), options, ending_signal);
  if (ending_signal != 0) {
    // Everything is cleaned up: now end as the signal would have, so that whoever sent it sees so.
    ::signal(ending_signal, SIG_DFL);
    ::raise(ending_signal);
  }
  return status;
}
