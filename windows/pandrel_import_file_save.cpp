/*
 * Asks for a folder and a file name and moves the current import's scratch file there. The
 * constructor lays out the controls, points the lists at the folder Program gives and only then
 * wires the events. Okay joins folder and name into the target for the import session; a FileError
 * is worded by WhyNotSaved and leaves the window open for another try. After a successful move
 * come the offer to keep whole cards, the closing of the import manager and the unloading of this
 * window.
 */
#include "windows/pandrel_import_file_save.h"

#include <QShortcut>

#include "forms/file_names.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "forms/volumes.h"
#include "pandrel/file_error.h"
#include "windows/folder_lists.h"
#include "windows/kept_cards.h"
#include "windows/program.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

const forms::FormDesign kDesign{.caption = QStringLiteral("Save As"),
                                .left = 7965,
                                .top = 1530,
                                .width = 3555,
                                .height = 4740,
                                .border = forms::BorderStyle::FixedSingle};

// What keeps the scratch file from becoming `target`: a file there already, as the user knows it,
// or whatever else the file system said, about the target or about the scratch file.
QString WhyNotSaved(const QString& target, const pandrel::FileError& error) {
  const std::filesystem::path target_path = ToPath(target);
  // Takes the failure of the status query, which would otherwise throw out of the handling of the
  // first error. A status that cannot be read counts as no file there, so the error's own reason
  // is shown.
  std::error_code unknown;
  // Looks at the name itself without following a link, so a dangling link at the target also
  // counts as a file already there.
  const auto status = std::filesystem::symlink_status(target_path, unknown);
  const bool concerns_target = error.path() == target_path;
  if (concerns_target && std::filesystem::exists(status)) {
    return QStringLiteral("File already exists");
  }
  // FileErrorText names the error's own file, so a failure elsewhere reads "target: other file:
  // reason", while one about the target names it once.
  return forms::ShownName(target) + QStringLiteral(": ") +
         (concerns_target ? QString::fromStdString(error.reason()) : FileErrorText(error));
}

}  // namespace

PandrelImportFileSave::PandrelImportFileSave(Program& program)
    : forms::Form(kDesign), program_(program) {
  setObjectName(QStringLiteral("pandrelImportFileSave"));
  setFont(forms::BoldSansSerif());

  Label3 = Named(new forms::Label(this, QStringLiteral("Save as")), "Label3");
  forms::PlaceTwips(Label3, 120, 60, 855, 255);
  Label1 = Named(new forms::Label(this, QStringLiteral("Directory")), "Label1");
  forms::PlaceTwips(Label1, 120, 780, 1155, 255);
  Label2 = Named(new forms::Label(this, QStringLiteral("Drive")), "Label2");
  forms::PlaceTwips(Label2, 120, 3960, 1635, 255);

  // Holds the name to save under, not one to delete; OkayClick reads it as typed and adds no
  // extension.
  txtFileDelete = Named(new QLineEdit(QStringLiteral("filename.pandrel"), this), "txtFileDelete");
  forms::PlaceTwips(txtFileDelete, 60, 360, 2295, 285);
  cmdOkay = Named(new QPushButton(QStringLiteral("Okay"), this), "cmdOkay");
  forms::PlaceTwips(cmdOkay, 2580, 300, 795, 375);
  cmdOkay->setAutoDefault(false);
  forms::FitCaptions(*this);
  Dir1 = Named(new forms::DirectoryList(this), "Dir1");
  forms::PlaceTwips(Dir1, 120, 1080, 3015, 2730);
  Drive1 = Named(new forms::DriveList(this), "Drive1");
  forms::PlaceTwips(Drive1, 180, 4260, 2955, 315);

  // The labels name their fields, for a screen reader too.
  for (const auto& [label, field] : {std::pair<forms::Label*, QWidget*>{Label3, txtFileDelete},
                                     {Label1, Dir1},
                                     {Label2, Drive1}}) {
    label->setBuddy(field);
    field->setAccessibleName(label->Caption());
  }
  Drive1->setAccessibleDescription(Label2->Caption());  // Qt names a drop-down by its value

  setTabOrder(Dir1, Drive1);
  setTabOrder(Drive1, txtFileDelete);
  setTabOrder(txtFileDelete, cmdOkay);

  // The lists start where the scratch file lies.
  StartListsAt(*Drive1, *Dir1, program_.SaveAsFolder());
  Dir1->setFocus();

  connect(Drive1, &forms::DriveList::Change, this, [this] { MoveToChosenDrive(*Drive1, *Dir1); });
  connect(cmdOkay, &QPushButton::clicked, this, [this] { OkayClick(); });
  // Escape closes the window as its close box does, wherever the focus is.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          [this] { close(); });
}

void PandrelImportFileSave::OkayClick() {
  const QString target = forms::JoinPath(Dir1->Path(), txtFileDelete->text());
  try {
    const pandrel::ImportSession* session = program_.CurrentImportSession();
    // Thrown as a FileError so that a missing session takes the same way out as a failed move,
    // before the null pointer is used.
    if (session == nullptr) throw pandrel::FileError(ToPath(target), "nothing imported");
    session->MoveTo(ToPath(target));
  } catch (const pandrel::FileError& error) {
    forms::MsgBox(WhyNotSaved(target, error), forms::msgbox::kInformation,
                  QStringLiteral("Pandrel"));
    return;
  }
  OfferToKeepWholeCards(program_.ImportPath(), target, program_.TextCodePage());
  // Empties the import manager, shows the file selection again and unloads the manager, so it must
  // wait until the move has succeeded.
  program_.ImportSaved();
  Unload();
}

}  // namespace windows
