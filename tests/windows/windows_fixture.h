#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "cardfile_builder.h"
#include "forms/controls.h"
#include "forms/form.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "pandrel/record_fields.h"
#include "scripted_message_boxes.h"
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

// How long a test waits for a window to be shown or activated, in milliseconds: a busy X server
// (the desktop themes' Xvfb) may take many seconds; the wait ends as soon as it is.
inline constexpr int kWindowShownTimeout = 60'000;

// The code page the fixtures' texts are written in, whatever the locale of the test run.
inline const pandrel::CodePage& Windows1252() {
  static const pandrel::CodePage page = *pandrel::CodePage::Named("1252");
  return page;
}

// Stops the test with `what` as its failure.
[[noreturn]] inline void FailTest(const std::string& what) {
  ADD_FAILURE() << what;
  throw std::logic_error(what);
}

// The control of `window` by its name, as a user tells controls apart; a control that is missing,
// of another kind or there twice fails the test.
template <class T>
T* Control(const QWidget* window, const char* name) {
  if (window == nullptr) FailTest(std::string("no window to find ") + name + " in");
  const QList<T*> found = window->findChildren<T*>(QString::fromLatin1(name));
  if (found.size() != 1) {
    FailTest(window->objectName().toStdString() + " has " + std::to_string(found.size()) +
             " controls named " + name + " of the kind looked for, not one");
  }
  return found.front();
}
template <class T>
T* Control(const QWidget& window, const char* name) {
  return Control<T>(&window, name);
}

// A fresh program for each test, started in a folder of its own that is also where the import
// manager puts its scratch file, with every message box answered from a script.
class WindowsTest : public ::testing::Test {
 protected:
  WindowsTest() : previous_directory_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder_.path());
    StartProgram();
    program_->DecodeTextsIn(Windows1252());
  }

  // A program as the environment starts it now, its locale's code page included.
  void StartProgram() {
    program_.reset();
    pulses_ = 0;
    blink_captions_.clear();
    program_ =
        std::make_unique<Program>(pandrel::WorkingDirectoryTable{{folder_.path()}, folder_.path()});
    file_selection_loaded_ = false;
    QObject::connect(program_.get(), &Program::FormLoaded, [this](forms::Form* form) {
      if (qobject_cast<PandrelImportFileOpen*>(form) != nullptr) file_selection_loaded_ = true;
      if (auto* blink = qobject_cast<PandrelBlink*>(form)) {
        ++pulses_;
        blink_captions_.push_back(blink->windowTitle());
        // As the pulse ends: the window has been told the card's news and had its turn.
        QObject::connect(blink, &forms::Form::Unloaded, [this] {
          if (on_pulse_) on_pulse_();
        });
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

  // The file selection window. The first time, it is loaded and shown as the program starts
  // with it, once the test has set the scene; once loaded, it is never loaded again here, so a
  // window the program lost fails the test.
  PandrelImportFileOpen& FileOpen() {
    if (!file_selection_loaded_) program_->ShowFileSelection();
    auto* window = program_->Loaded<PandrelImportFileOpen>();
    if (window == nullptr) FailTest("the file selection window is not loaded");
    return *window;
  }
  PandrelImport* Manager() { return program_->Loaded<PandrelImport>(); }
  template <class F>
  bool IsLoaded() const {
    return program_->Loaded<F>() != nullptr;
  }

  // Shows the file selection window and selects `name` of `folder` in its file list, leaving
  // Select to be pressed.
  PandrelImportFileOpen& Choose(const std::filesystem::path& folder, const std::string& name) {
    PandrelImportFileOpen& window = FileOpen();
    window.Show();
    Control<forms::DirectoryList>(window, "Dir1")->SetPath(FromPath(folder));
    auto* files = Control<forms::FileList>(window, "File1");
    const auto items = files->findItems(QString::fromStdString(name), Qt::MatchExactly);
    if (items.size() != 1) FailTest(name + " is not listed once");
    files->setCurrentItem(items.front());
    return window;
  }

  // Selects `name` of `folder`, of the test's own folder where none is given, and presses Select.
  void Select(const std::string& name) { Select(folder_.path(), name); }
  void Select(const std::filesystem::path& folder, const std::string& name) {
    Click(Choose(folder, name), "cmdOpen");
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
  static void Click(const QWidget* window, const char* name) {
    Click(Control<QWidget>(window, name));
  }
  static void Click(const QWidget& window, const char* name) { Click(&window, name); }

  forms::ScriptedMessageBoxes boxes_;
  int pulses_ = 0;
  bool file_selection_loaded_ = false;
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

inline std::string Scrambled(const std::string& text) {
  return pandrel::EncodeText(text);
}

}  // namespace windows::testing
