#include "windows/program.h"

#include <QFile>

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

}  // namespace

Program::Program(pandrel::WorkingDirectoryTable working_directory_table)
    : working_directories(std::move(working_directory_table)),
      pandrelImportFileOpen(
          Loader<PandrelImportFileOpen>(this, [this] { return new PandrelImportFileOpen(*this); })),
      pandrelImport(Loader<PandrelImport>(this, [this] { return new PandrelImport(*this); })),
      pandrelBlink(Loader<PandrelBlink>(this, [this] { return new PandrelBlink(*this); })),
      pandrelImportFileSave(
          Loader<PandrelImportFileSave>(this, [this] { return new PandrelImportFileSave(*this); })),
      pandrelImportHelpMan(
          Loader<PandrelImportHelpMan>(this, [] { return new PandrelImportHelpMan(); })) {}

Program::~Program() = default;

QString Program::SelectedFileName() const {
  const PandrelImportFileOpen* file_open = pandrelImportFileOpen.Get();
  return file_open != nullptr ? file_open->File1->FileName() : QString();
}

std::filesystem::path Program::ImportFilePath() const {
  return ToPath(ImportPath);
}

std::filesystem::path ToPath(const QString& name) {
  return std::filesystem::path(QFile::encodeName(name).toStdString());
}

QString FromPath(const std::filesystem::path& path) {
  return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace windows
