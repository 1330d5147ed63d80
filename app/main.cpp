#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "forms/form.h"
#include "pandrel/code_page.h"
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

// --codepage NAME, the page the Cardfiles' texts are shown in; the user's locale chooses without
// it. An unknown option or name is a usage error, reported before any window shows.
std::optional<pandrel::CodePage> CodePageOption(const QStringList& arguments) {
  QCommandLineParser parser;
  const QCommandLineOption codepage(QStringLiteral("codepage"),
                                    QStringLiteral("The Windows code page of the Cardfiles."),
                                    QStringLiteral("NAME"));
  parser.addOption(codepage);
  const auto usage_error = [](const QString& what) {
    std::fprintf(stderr, "pandrel-import: %s\n", what.toLocal8Bit().constData());
    return std::nullopt;
  };
  if (!parser.parse(arguments)) return usage_error(parser.errorText());
  if (!parser.isSet(codepage)) return pandrel::CodePage::OfUserLocale();
  const QString name = parser.value(codepage);
  if (auto page = pandrel::CodePage::Named(name.toStdString())) return page;
  return usage_error(QStringLiteral("--codepage: unknown code page \"%1\"; the names accepted are "
                                    "%2, also written cp1251 or windows-1251")
                         .arg(name, QString::fromStdString(pandrel::CodePage::KnownNames())));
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
  const std::optional<pandrel::CodePage> code_page = CodePageOption(QApplication::arguments());
  if (!code_page) return 2;

  windows::Program program;
  program.code_page = *code_page;
  program.pandrelImportFileOpen.Load().Show();
  return QApplication::exec();
}
