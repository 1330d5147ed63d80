// Draws each of the program's windows at its designed size into a PNG, the way a user would see
// it after the steps that bring it up, for the README and for checking layouts by eye.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "forms/message_box.h"
#include "window_frame.h"
#include "windows/pandrel_blink.h"
#include "windows/pandrel_import.h"
#include "windows/pandrel_import_file_open.h"
#include "windows/pandrel_import_file_save.h"
#include "windows/pandrel_import_help_man.h"
#include "windows/program.h"

namespace {

// A small Cardfile of addresses, built here so the pictures need no file from outside.
std::string ExampleCardfile() {
  const std::pair<std::string, std::string> cards[] = {
      {"Baker, Ann", "Ann Baker\r\n12 Mill Lane\r\nHollowfield"},
      {"Carter, Jim", "Jim Carter\r\n4 Quay Street\r\nPortwick"},
      {"Dunn, Rose", "Rose Dunn\r\n88 High Road\r\nElmstead"},
  };
  std::string out = "MGC";
  out += static_cast<char>(std::size(cards));
  out += '\0';
  const std::size_t index = out.size();
  out.append(52 * std::size(cards), '\0');
  for (std::size_t i = 0; i < std::size(cards); ++i) {
    const std::size_t entry = index + 52 * i;
    const std::size_t offset = out.size();
    for (int b = 0; b < 4; ++b)
      out[entry + 6 + static_cast<std::size_t>(b)] = static_cast<char>((offset >> (8 * b)) & 0xFF);
    out.replace(entry + 11, cards[i].first.size(), cards[i].first);
    out += std::string(2, '\0');
    out += static_cast<char>(cards[i].second.size());
    out += '\0';
    out += cards[i].second;
  }
  return out;
}

// Answers every message box OK or Cancel, so the pictures are taken without a person.
class Unattended final : public forms::MessageBoxService {
 public:
  int Show(const QString&, int, const QString&) override { return forms::msgbox::kCancel; }
};

bool Save(QWidget* window, const QString& folder, const QString& name) {
  const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
  if (!tools::Framed(*window).save(path)) {
    std::fprintf(stderr, "window_pictures: cannot write %s\n", qPrintable(path));
    return false;
  }
  std::printf("%s\n", qPrintable(path));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc != 2 && argc != 3) {
    std::fprintf(stderr, "usage: window_pictures OUTPUT_FOLDER [NEW_WORK_FOLDER]\n");
    return 2;
  }
  const QString output = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
  QDir().mkpath(output);

  // The windows show the folder of the example Cardfile; a fixed one keeps the pictures alike
  // from one run to the next. It must be new, as it is removed afterwards.
  const std::filesystem::path work = argc == 3
                                         ? std::filesystem::absolute(argv[2])
                                         : std::filesystem::temp_directory_path() /
                                               ("pandrel-pictures-" + std::to_string(::getpid()));
  std::error_code error;
  if (!std::filesystem::create_directories(work, error)) {
    std::fprintf(stderr, "window_pictures: cannot make the new folder %s: %s\n", work.c_str(),
                 error ? error.message().c_str() : "it exists already");
    return 1;
  }
  std::filesystem::current_path(work);
  std::ofstream(work / "ADDRESS.CRD", std::ios::binary) << ExampleCardfile();

  Unattended unattended;
  forms::ScopedMessageBoxService scoped(unattended);
  bool ok = true;
  {
    windows::Program program({{work}, work});
    auto& open = program.pandrelImportFileOpen.Load();
    open.Show();
    open.File1->setCurrentRow(0);
    ok &= Save(&open, output, QStringLiteral("pandrelImportFileOpen"));

    open.cmdOpen->click();
    auto* manager = program.pandrelImport.Get();
    manager->cmdImport->click();
    manager->Timer1->stop();
    manager->cmdSave->setVisible(true);
    // As the bar stands while the second record is written: both layers carry its caption.
    static_cast<pandrel::ImportView*>(manager)->ProgressCaptionChanged("Getting Record 2");
    manager->UpdateProgress(3, 2);
    ok &= Save(manager, output, QStringLiteral("pandrelImport"));

    auto& blink = program.pandrelBlink.Load();
    blink.showNormal();
    ok &= Save(&blink, output, QStringLiteral("pandrelBlink"));
    blink.Unload();

    manager->cmdSave->click();
    ok &=
        Save(program.pandrelImportFileSave.Get(), output, QStringLiteral("pandrelImportFileSave"));

    auto& tips = program.pandrelImportHelpMan.Load();
    tips.Show();
    ok &= Save(&tips, output, QStringLiteral("pandrelImportHelpMan"));
  }
  std::filesystem::current_path(std::filesystem::temp_directory_path());
  std::filesystem::remove_all(work);
  return ok ? 0 : 1;
}
