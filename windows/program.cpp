#include "windows/program.h"

#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <thread>
#include <type_traits>

#include "forms/file_names.h"
#include "pandrel/file_error.h"
#include "windows/artwork.h"
#include "windows/pandrel_blink.h"
#include "windows/pandrel_import.h"
#include "windows/pandrel_import_file_open.h"
#include "windows/pandrel_import_file_save.h"
#include "windows/pandrel_import_help_man.h"

namespace windows {
namespace {

template <class F>
std::function<F*()> Loader(Program* program, std::function<F*()> build) {
  return [program, build = std::move(build)] {
    F* form = build();
    emit program->FormLoaded(form);
    return form;
  };
}

// On native Wayland a window's place is the compositor's: a secondary window names the window it
// belongs to, so that the compositor keeps it over that one and places it by it. On X every
// window stands where its design puts it, and is left without.
void BelongTo(QWidget& window, QWidget* owner) {
  if (owner == nullptr || !QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
    return;
  }
  window.winId();  // makes the native windows whose relation Wayland is told of
  owner->winId();
  window.windowHandle()->setTransientParent(owner->windowHandle());
}

}  // namespace

Program::Program(pandrel::WorkingDirectoryTable working_directory_table)
    : working_directories_(std::move(working_directory_table)),
      pandrelImportFileOpen(
          Loader<PandrelImportFileOpen>(this, [this] { return new PandrelImportFileOpen(*this); })),
      pandrelImport(Loader<PandrelImport>(this, [this] { return new PandrelImport(*this); })),
      pandrelBlink(Loader<PandrelBlink>(this, [this] { return new PandrelBlink(*this); })),
      pandrelImportFileSave(
          Loader<PandrelImportFileSave>(this, [this] { return new PandrelImportFileSave(*this); })),
      pandrelImportHelpMan(
          Loader<PandrelImportHelpMan>(this, [] { return new PandrelImportHelpMan(); })) {
  // Every window and message box without a picture of its own carries the program's.
  QIcon icon;
  for (const int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(ProgramIcon(size)));
  QApplication::setWindowIcon(icon);
}

Program::~Program() = default;

std::filesystem::path Program::ImportFilePath() const {
  return ToPath(import_path_);
}

QString Program::ImportFileName() const {
  return forms::ShownName(FromPath(ImportFilePath().filename()));
}

const pandrel::ImportSession& Program::BeginImportSession() {
  return import_session_.emplace(working_directories_);
}

const pandrel::ImportSession* Program::CurrentImportSession() const {
  return import_session_ ? &*import_session_ : nullptr;
}

QString Program::SaveAsFolder() const {
  if (import_session_) {
    const std::filesystem::path folder = import_session_->ScratchPath().parent_path();
    if (!folder.empty()) return FromPath(folder);
  }
  // No folder could be told when the session began: the bare name lies in the current one.
  return forms::CurrentFolder();
}

std::vector<std::filesystem::path> Program::ScratchPaths() const {
  if (!import_session_) return {};
  const std::filesystem::path& scratch = import_session_->ScratchPath();
  std::vector<std::filesystem::path> paths{scratch};
  const std::filesystem::path folder = scratch.parent_path();
  const auto is_folder = [&folder](const std::filesystem::path& other) {
    std::error_code unknown;
    return other == folder || std::filesystem::equivalent(other, folder, unknown);
  };
  if (!is_folder(working_directories_.fallback) &&
      std::none_of(working_directories_.candidates.begin(), working_directories_.candidates.end(),
                   is_folder)) {
    paths.push_back(folder);
  }
  return paths;
}

void Program::ShowFileSelection() {
  pandrelImportFileOpen.Load().Show();
}

void Program::OpenCardfile(const QString& path) {
  if (PandrelImportFileOpen* file_open = pandrelImportFileOpen.Get()) file_open->OpenCardfile(path);
}

void Program::OpenImportManager() {
  pandrelImport.Load().Show();
}

void Program::OpenSaveAs() {
  PandrelImportFileSave& save_as = pandrelImportFileSave.Load();
  BelongTo(save_as, pandrelImport.Get());
  save_as.Show();
}

void Program::ShowTips() {
  // It has nothing to take the focus: the import manager keeps it, and the user's place in it.
  PandrelImportHelpMan& tips = pandrelImportHelpMan.Load();
  BelongTo(tips, pandrelImport.Get());
  tips.ShowWithoutActivating();
}

void Program::HideTips() {
  pandrelImportHelpMan.Unload();
}

void Program::Pulse(const std::function<void()>& within) {
  PandrelBlink& pulse = pandrelBlink.Load();
  pulse.ShowModal(forms::ModalPresentation::WithoutWindow, [&pulse, &within] {
    if (within) within();
    // What is posted already, the last pulse window's deletion and the news' requests among it,
    // is handled within the millisecond rather than after it.
    QCoreApplication::sendPostedEvents();
    // Qt's event loop waits for a timer in whole milliseconds: entered with a fraction of one
    // left, it would wait a whole one more. The rest is slept exactly, so that the loop finds
    // the pulse's timer due, and what the pulse did since its load costs no time of its own.
    std::this_thread::sleep_until(pulse.Due());
  });
}

void Program::EndPulse() {
  pandrelBlink.Unload();
}

void Program::ImportSaved() {
  if (PandrelImport* manager = pandrelImport.Get()) manager->ForgetImport();
  ShowFileSelection();
  pandrelImport.Unload();
}

template <class F>
F* Program::Loaded() const {
  if constexpr (std::is_same_v<F, PandrelImportFileOpen>) {
    return pandrelImportFileOpen.Get();
  } else if constexpr (std::is_same_v<F, PandrelImport>) {
    return pandrelImport.Get();
  } else if constexpr (std::is_same_v<F, PandrelBlink>) {
    return pandrelBlink.Get();
  } else if constexpr (std::is_same_v<F, PandrelImportFileSave>) {
    return pandrelImportFileSave.Get();
  } else {
    static_assert(std::is_same_v<F, PandrelImportHelpMan>, "one of the program's windows");
    return pandrelImportHelpMan.Get();
  }
}

template PandrelImportFileOpen* Program::Loaded<PandrelImportFileOpen>() const;
template PandrelImport* Program::Loaded<PandrelImport>() const;
template PandrelBlink* Program::Loaded<PandrelBlink>() const;
template PandrelImportFileSave* Program::Loaded<PandrelImportFileSave>() const;
template PandrelImportHelpMan* Program::Loaded<PandrelImportHelpMan>() const;

std::filesystem::path ToPath(const QString& name) {
  return forms::NativePath(name);
}

QString FromPath(const std::filesystem::path& path) {
  return forms::NameOfPath(path);
}

QString FileErrorText(const pandrel::FileError& error) {
  return forms::ShownName(FromPath(error.path())) + QStringLiteral(": ") +
         QString::fromStdString(error.reason());
}

}  // namespace windows
