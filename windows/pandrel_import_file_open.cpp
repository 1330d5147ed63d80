#include "windows/pandrel_import_file_open.h"

#include "forms/file_names.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "forms/volumes.h"
#include "pandrel/cardfile_structure.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "windows/artwork.h"
#include "windows/cardfile_text.h"
#include "windows/folder_lists.h"
#include "windows/program.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

const forms::FormDesign kDesign{.caption = QStringLiteral("Select *.crd File to Import"),
                                .left = 1350,
                                .top = 1755,
                                .width = 4860,
                                .height = 3480,
                                .border = forms::BorderStyle::FixedSingle};

}  // namespace

PandrelImportFileOpen::PandrelImportFileOpen(Program& program)
    : forms::Form(kDesign), program_(program) {
  setObjectName(QStringLiteral("pandrelImportFileOpen"));
  setWindowIcon(FileOpenIcon());
  setFont(forms::BoldSansSerif());

  Dir1 = Named(new forms::DirectoryList(this), "Dir1");
  forms::PlaceTwips(Dir1, 2460, 120, 2175, 2505);
  Drive1 = Named(new forms::DriveList(this), "Drive1");
  forms::PlaceTwips(Drive1, 2460, 2820, 2235, 315);
  File1 = Named(new forms::FileList(this, QStringLiteral("*.crd")), "File1");
  forms::PlaceTwips(File1, 240, 660, 1935, 2595);
  cmdOpen = Named(new QPushButton(QStringLiteral("Select"), this), "cmdOpen");
  forms::PlaceTwips(cmdOpen, 540, 120, 1095, 375);
  cmdOpen->setAutoDefault(false);
  forms::FitCaptions(*this);

  // No label on screen names the lists; a screen reader names them as a person would.
  Dir1->setAccessibleName(QStringLiteral("Folders"));
  Drive1->setAccessibleName(QStringLiteral("Drive"));
  Drive1->setAccessibleDescription(Drive1->accessibleName());  // Qt names it by its value
  File1->setAccessibleName(QStringLiteral("Cardfiles"));

  setTabOrder(Dir1, Drive1);
  setTabOrder(Drive1, File1);
  setTabOrder(File1, cmdOpen);

  // The lists start where the program was started, before their change events are wired.
  StartListsAt(*Drive1, *Dir1, forms::CurrentFolder());
  File1->SetPath(Dir1->Path());
  Dir1->setFocus();

  connect(Dir1, &forms::DirectoryList::Change, this, [this] { File1->SetPath(Dir1->Path()); });
  connect(Drive1, &forms::DriveList::Change, this, [this] { MoveToChosenDrive(*Drive1, *Dir1); });
  connect(cmdOpen, &QPushButton::clicked, this, [this] { SelectClick(); });
}

void PandrelImportFileOpen::OpenCardfile(const QString& path) {
  // Split as text, not through QFileInfo, which would lose the bytes of a name that is not UTF-8.
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString folder = slash <= 0 ? QStringLiteral("/") : path.left(slash);
  const QString name = path.mid(slash + 1);
  try {
    Drive1->SetDrive(folder);
    Dir1->SetPath(folder);
  } catch (const forms::NotReady&) {
    // The lists stay where they were; the check below names the file and why it cannot be read.
  }
  File1->Choose(name);
  Select(folder, name);
}

void PandrelImportFileOpen::SelectClick() {
  Select(Dir1->Path(), File1->FileName());
}

void PandrelImportFileOpen::Select(const QString& folder, const QString& name) {
  program_.SetImportPath(forms::JoinPath(folder, name));
  if (name.isEmpty()) return;

  bool is_cardfile = false;
  try {
    const pandrel::CardfileFormat format = pandrel::IdentifyCardfile(program_.ImportFilePath());
    is_cardfile = format == pandrel::CardfileFormat::Mgc || format == pandrel::CardfileFormat::Rrg;
  } catch (const pandrel::FileError& error) {
    forms::MsgBox(forms::ShownName(program_.ImportPath()) + QStringLiteral(": ") +
                      QString::fromStdString(error.reason()),
                  forms::msgbox::kInformation, QStringLiteral("Pandrel Import"));
    return;
  }
  if (!is_cardfile) {
    forms::MsgBox(FromProgramText(pandrel::messages::kNotACardfile), forms::msgbox::kInformation,
                  FromProgramText(pandrel::messages::kNotACardfileTitle));
    return;
  }
  Hide();
  program_.OpenImportManager();
}

}  // namespace windows
