#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>

#include "cardfile_builder.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "pandrel/card_record_writer.h"
#include "windows/cardfile_text.h"
#include "windows/pandrel_blink.h"
#include "windows/pandrel_import.h"
#include "windows/pandrel_import_file_open.h"
#include "windows/pandrel_import_file_save.h"
#include "windows/pandrel_import_help_man.h"
#include "windows/program.h"

namespace windows::testing {

using pandrel::testing::CardfileBuilder;
using pandrel::testing::TempFolder;

// The code page the fixtures' texts are written in, whatever the locale of the test run.
inline const pandrel::CodePage& Windows1252() {
  static const pandrel::CodePage page = *pandrel::CodePage::Named("1252");
  return page;
}

// A fresh program for each test, started in a folder of its own that is also where the import
// manager puts its scratch file, with every message box answered from a script.
class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() : previous_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    StartProgram();
    program_->code_page = Windows1252();
  }

  // A program as the environment starts it now, its locale's code page included.
  void StartProgram() {
    program_.reset();
    pulses_ = 0;
    blink_captions_.clear();
    program_ =
        std::make_unique<Program>(pandrel::WorkingDirectoryTable{{folder_.path()}, folder_.path()});
    QObject::connect(program_.get(), &Program::FormLoaded, [this](forms::Form* form) {
      if (auto* blink = qobject_cast<PandrelBlink*>(form)) {
        ++pulses_;
        blink_captions_.push_back(blink->windowTitle());
        if (on_pulse_) on_pulse_();
      }
    });
  }

  ~WindowsTest() override {
    program_.reset();
    std::filesystem::current_path(previous_directory_);
  }

  Program& program() { return *program_; }
  const TempFolder& folder() const { return folder_; }
  std::filesystem::path Scratch() const { return folder_.path() / "pandrel.tmp"; }

  PandrelImportFileOpen& FileOpen() { return program_->pandrelImportFileOpen.Load(); }
  PandrelImport* Manager() { return program_->pandrelImport.Get(); }

  // Loads the file selection window, selects `name` in its file list and presses Select.
  void Select(const std::string& name) {
    PandrelImportFileOpen& window = FileOpen();
    window.Show();
    window.Dir1->SetPath(FromPath(folder_.path()));
    const auto items = window.File1->findItems(QString::fromStdString(name), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << name << " is not listed";
    window.File1->setCurrentItem(items.front());
    Click(window.cmdOpen);
  }

  // Writes a Cardfile and selects it, leaving the import manager open.
  PandrelImport& OpenManager(const std::string& name, const std::string& bytes) {
    folder_.Write(name, bytes);
    Select(name);
    PandrelImport* manager = Manager();
    if (manager == nullptr) throw std::runtime_error("the import manager did not open");
    return *manager;
  }

  static void Click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton); }

  forms::ScriptedMessageBoxes boxes_;
  int pulses_ = 0;
  QStringList blink_captions_;
  std::function<void()> on_pulse_;

 private:
  TempFolder folder_;
  std::filesystem::path previous_directory_;
  forms::ScopedMessageBoxService scripted_{boxes_};
  std::unique_ptr<Program> program_;
};

// The screen's version of a Cardfile text.
inline QString Shown(std::string_view bytes) {
  return forms::DisplayText(FromCardfileText(bytes, Windows1252()));
}

inline std::string Scrambled(std::string text) {
  return pandrel::EncodeText(text);
}

}  // namespace windows::testing
