#include "windows/pandrel_import.h"

#include <QCloseEvent>
#include <QShortcut>
#include <cmath>
#include <limits>
#include <optional>

#include "forms/accessibility.h"
#include "forms/message_box.h"
#include "forms/paced_painting.h"
#include "forms/twips.h"
#include "forms/uniform_lines.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "windows/artwork.h"
#include "windows/cardfile_text.h"
#include "windows/import_view.h"
#include "windows/program.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

constexpr int kFullProgressWidth = 2775;  // the width of the file status frame, not the bar's
constexpr int kManualTextWidth = 3435;
constexpr int kManualWindowWidth = 6270;
const QColor kDarkBlue(0, 0, 128);
const QColor kGrey(192, 192, 192);
// The progress fill: the 16-colour palette's dark yellow, which stands 3.6:1 against the empty
// bar's grey, where the designed light yellow stood 1.1:1 and a part-filled bar read as full. Its
// caption is black, 5:1 on it; navy would stand 3.9:1.
const QColor kProgressFill(128, 128, 0);

const forms::FormDesign kDesign{.caption = QStringLiteral("Pandrel Import Manager"),
                                .left = 1935,
                                .top = 1650,
                                .width = 6330,
                                .height = 4035,
                                .border = forms::BorderStyle::FixedSingle,
                                .control_box = false};

forms::Label* StatusLabel(QWidget* parent) {
  auto* label = new forms::Label(parent);
  label->setAlignment(Qt::AlignCenter);
  label->setWordWrap(false);  // one line in a frame one line high
  label->setFont(forms::BoldSansSerif());
  label->SetForeground(kDarkBlue);
  return label;
}

}  // namespace

int ProgressWidth(std::int64_t total, std::int64_t current) {
  if (total <= 0) return current > 0 ? kFullProgressWidth : 0;
  const double width = static_cast<double>(current) / static_cast<double>(total) *
                       static_cast<double>(kFullProgressWidth);
  const double rounded = std::nearbyint(width);  // the default rounding mode: half to even
  constexpr double kMax = std::numeric_limits<std::int16_t>::max();
  return static_cast<int>(std::clamp(rounded, 0.0, kMax));
}

PandrelImport::PandrelImport(Program& program)
    : forms::Form(kDesign),
      program_(program),
      import_view_(std::make_unique<ImportView>(*this, program)) {
  setObjectName(QStringLiteral("pandrelImport"));
  setWindowIcon(ImportManagerIcon());
  BuildControls();
  forms::FitCaptions(*this);
  Load();
}

PandrelImport::~PandrelImport() = default;

void PandrelImport::BuildControls() {
  setFont(forms::BoldSansSerif());

  // Labels first: they lie beneath every windowed control of their container.
  lblTitle = Named(new forms::Label(this, QStringLiteral("Titles")), "lblTitle");
  forms::PlaceTwips(lblTitle, 300, 180, 1935, 195);
  Label1 = Named(new forms::Label(this, QStringLiteral("Record Contents")), "Label1");
  forms::PlaceTwips(Label1, 2640, 180, 1875, 195);
  Label2 = Named(StatusLabel(this), "Label2");
  Label2->SetCaption(QStringLiteral("Back"));
  forms::PlaceTwips(Label2, 240, 3300, 615, 255);

  List1 = Named(new forms::PacedList(this), "List1");
  List1->setSortingEnabled(false);
  new forms::UniformLines(List1);  // thousands of titles, all alike
  forms::PlaceTwips(List1, 240, 480, 2115, 2400);

  txtFileContents = Named(new forms::PacedTextBox(this), "txtFileContents");
  txtFileContents->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Lines break between words only. Where a word is wider than the box, Qt's fallback of breaking
  // it anywhere takes time by the square of the word's length, and a Cardfile can hold a run of
  // thousands of characters without a space; such a word scrolls sideways instead.
  txtFileContents->setWordWrapMode(QTextOption::WordWrap);
  // The user only reads the records here: Tab leaves the box instead of typing a tab.
  txtFileContents->setTabChangesFocus(true);
  forms::PlaceTwips(txtFileContents, 2520, 480, 3555, 2415);

  // Both boxes set their scroll bars after every title and record block the pulses show.
  for (QAbstractScrollArea* box : {static_cast<QAbstractScrollArea*>(List1),
                                   static_cast<QAbstractScrollArea*>(txtFileContents)}) {
    box->setVerticalScrollBar(new forms::ScrollBar(Qt::Vertical));
    box->setHorizontalScrollBar(new forms::ScrollBar(Qt::Horizontal));
  }

  Picture2 = Named(new forms::PictureBox(this, forms::PictureBorder::None), "Picture2");
  Picture2->SetBackground(kGrey);
  Picture2->SetPicture(BackPicture());
  Picture2->setCursor(BackCursor());
  forms::PlaceTwips(Picture2, 240, 2940, 795, 375);

  cmdImport = Named(new QPushButton(QStringLiteral("Import"), this), "cmdImport");
  forms::PlaceTwips(cmdImport, 1080, 3060, 1095, 375);
  cmdCancel = Named(new QPushButton(QStringLiteral("Cancel"), this), "cmdCancel");
  forms::PlaceTwips(cmdCancel, 2400, 3060, 1095, 375);
  cmdSave = Named(new forms::BlinkingButton(QStringLiteral("Save as"), this), "cmdSave");
  forms::PlaceTwips(cmdSave, 3720, 3060, 1095, 375);
  cmdManImport =
      Named(new forms::CommandButton(QStringLiteral("Manual Import"), this), "cmdManImport");
  forms::PlaceTwips(cmdManImport, 4980, 3060, 1155, 375);

  // Created after the button, so it stacks above it and takes the clicks on that place.
  PicLogo = Named(new forms::PictureBox(this), "PicLogo");
  PicLogo->SetPicture(Logo());
  forms::PlaceTwips(PicLogo, 4980, 3060, 1155, 375);

  Picture4 = Named(new forms::PictureBox(this), "Picture4");
  forms::PlaceTwips(Picture4, 300, 3600, 2775, 255);
  lblImportFile = Named(StatusLabel(Picture4), "lblImportFile");
  lblImportFile->SetTransparent(true);
  lblImportFile->SetElided(true);  // a long file name must not push the status out of sight
  PlaceInside(Picture4, lblImportFile, 0, 0, 2655, 255);

  Picture5 = Named(new forms::PictureBox(this), "Picture5");
  forms::PlaceTwips(Picture5, 3240, 3600, 2715, 255);
  lblGettingRecord = Named(StatusLabel(Picture5), "lblGettingRecord");
  PlaceInside(Picture5, lblGettingRecord, 0, 0, 2700, 255);
  PicProgress = Named(new forms::PictureBox(Picture5, forms::PictureBorder::None), "PicProgress");
  PicProgress->SetBackground(kGrey);
  PlaceInside(Picture5, PicProgress, 0, 0, 2955, 495);
  lblYellow = Named(StatusLabel(PicProgress), "lblYellow");
  lblYellow->SetBackground(kProgressFill);
  lblYellow->SetForeground(Qt::black);
  forms::PlaceTwips(lblYellow, 0, 0, 2700, 255);

  // The record display first: a frame shows the list's layout after the display's.
  pacing_ = new forms::PaintPacing(*this, {txtFileContents, List1});

  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setInterval(500);

  // What a screen reader says of each control: the names on screen, joined to their fields.
  lblTitle->setBuddy(List1);
  List1->setAccessibleName(lblTitle->Caption());
  Label1->setBuddy(txtFileContents);
  txtFileContents->setAccessibleName(Label1->Caption());
  Label2->setBuddy(Picture2);
  Picture2->setAccessibleName(Label2->Caption());
  Picture2->SetAccessibleRole(forms::PictureRole::Button);
  Picture2->SetKeyBinding(QStringLiteral("Alt+B"));
  PicLogo->setAccessibleName(QStringLiteral("Pandrel"));
  PicLogo->SetAccessibleRole(forms::PictureRole::Picture);
  Picture4->setAccessibleName(QStringLiteral("File to Import"));
  Picture5->setAccessibleName(QStringLiteral("Progress"));
  Picture5->SetAccessibleRole(forms::PictureRole::ProgressBar);

  // Back throws the import away: a deliberate chord, never a key that a stray press gives.
  for (const QKeySequence& keys :
       {QKeySequence(Qt::ALT | Qt::Key_B), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
    connect(new QShortcut(keys, this), &QShortcut::activated, this, [this] { BackClick(); });
  }

  for (auto* focusless : {static_cast<QWidget*>(Picture2), static_cast<QWidget*>(PicLogo),
                          static_cast<QWidget*>(Picture4), static_cast<QWidget*>(Picture5),
                          static_cast<QWidget*>(PicProgress)}) {
    focusless->setFocusPolicy(Qt::NoFocus);
  }
  setTabOrder(cmdImport, List1);
  setTabOrder(List1, cmdManImport);
  setTabOrder(cmdManImport, cmdSave);
  setTabOrder(cmdSave, cmdCancel);
  setTabOrder(cmdCancel, txtFileContents);
  // Once in the order: Qt leaves a button that takes no focus, as a covered one, out of it.
  cmdManImport->CoverChanged();
  cmdImport->setFocus();

  connect(cmdImport, &QPushButton::clicked, this, [this] { ImportClick(); });
  connect(cmdManImport, &QPushButton::clicked, this, [this] { ManualImportClick(); });
  connect(cmdCancel, &QPushButton::clicked, this, [this] { CancelClick(); });
  connect(Picture2, &forms::PictureBox::Click, this, [this] { BackClick(); });
  connect(cmdSave, &QPushButton::clicked, this, [this] { SaveAsClick(); });
  connect(Timer1, &QTimer::timeout, this, [this] { Blink(); });
}

void PandrelImport::Load() {
  cmdSave->setEnabled(false);
  lblImportFile->SetCaption(QStringLiteral("File to Import: ") + program_.ImportFileName());
  ShowProgressWidth(0);
  program_.BeginImportSession();
}

void PandrelImport::OnUnload() {
  try {
    program_.CurrentImportSession()->Clear();
  } catch (const pandrel::FileError&) {
    // A scratch file that cannot be deleted is left for the next import to report.
  }
}

void PandrelImport::closeEvent(QCloseEvent* event) {
  event->ignore();
}

void PandrelImport::UpdateProgress(std::int64_t TRecords, std::int64_t CurrentRec) {
  ShowProgressWidth(ProgressWidth(TRecords, CurrentRec));
}

void PandrelImport::ShowProgressWidth(int twips) {
  PicProgress->SetWidthTwips(twips);
  Picture5->SetProgressPercent(std::min(twips, kFullProgressWidth) * 100 / kFullProgressWidth);
}

// The caption a screen reader gives the progress bar: the one in sight, which on an empty bar is
// the grey one alone.
void PandrelImport::SetProgressCaption(const QString& caption) {
  lblGettingRecord->SetCaption(caption);
  Picture5->setAccessibleDescription(caption);
}

void PandrelImport::Announce(const QString& news) {
  forms::Announce(*this, news);
}

void PandrelImport::ShowTitle(const QString& title) {
  List1->addItem(title);
}

void PandrelImport::ShowRecordWritten(const QString& caption) {
  SetProgressCaption(caption);
  lblYellow->SetCaption(caption);
}

void PandrelImport::ShowRecordBlock(const QString& block) {
  // The box holds each record's block as it comes, but lays it out only for a frame's painting.
  txtFileContents->ShowLater(block);
}

void PandrelImport::ShowRecordDisplay(const QString& blocks) {
  txtFileContents->setPlainText(blocks);
}

void PandrelImport::Pulse(const std::function<void()>& news) {
  // Timers tick in every pulse; the window paints in the pulse a frame falls due in.
  const std::function<void()> frame = pacing_->Pulse();
  program_.Pulse([&] {
    news();
    if (frame) frame();
  });
}

bool PandrelImport::PacesPaints() const {
  return pacing_->Paces();
}

void PandrelImport::PaintAsAlways() {
  pacing_->End();
}

void PandrelImport::ShowImportError(const QString& reason) {
  const QString text = QStringLiteral("The import stopped.\r") + reason;
  // Whatever the scratch file holds now is part of an import at most: it must not be saved.
  Timer1->stop();
  cmdSave->StopBlinking();
  cmdSave->setVisible(true);
  cmdSave->setEnabled(false);
  forms::MsgBox(text, forms::msgbox::kInformation, QStringLiteral("Pandrel Import"));
  ShowProgressWidth(0);
  cmdCancel->setEnabled(true);
  Announce(program_.ImportFileName() + QStringLiteral(" was not imported."));
}

// Both imports start from empty titles and records, with Cancel out of reach until they end.
void PandrelImport::ClearForImport() {
  cmdCancel->setEnabled(false);
  txtFileContents->clear();
  List1->clear();
  lblImportFile->SetCaption(QStringLiteral("Importing ") + program_.ImportFileName());
  Announce(lblImportFile->Caption());
}

void PandrelImport::ShowImported(std::int64_t cards_saved) {
  lblImportFile->SetCaption(program_.ImportFileName() + QStringLiteral(" Imported"));
  SetProgressCaption(FromProgramText(pandrel::messages::CardsSaved(cards_saved)));
}

void PandrelImport::ImportClick() {
  ClearForImport();
  const std::optional<ImportEnd> end = import_view_->RunAutomaticImport();
  if (!end) return;
  const bool succeeded = end->succeeded;
  const std::int64_t cards_saved = end->cards_saved;

  const QString name = program_.ImportFileName();
  ShowImported(cards_saved);
  if (succeeded) {
    cmdSave->setEnabled(true);
    Timer1->start();
  } else {
    lblImportFile->SetCaption(name);
    SetProgressCaption(QString());
    forms::MsgBox(end->failure, forms::msgbox::kInformation,
                  FromProgramText(pandrel::messages::kLongRecordTitle));
    cmdCancel->setEnabled(true);
    cmdCancel->setFocus();
    cmdManImport->setVisible(true);
    PicLogo->setVisible(false);
    cmdManImport->CoverChanged();
    cmdSave->setEnabled(false);
    program_.ShowTips();
  }
  ShowProgressWidth(0);
  cmdCancel->setEnabled(true);
  if (succeeded) {
    AnnounceImported(cards_saved);
  } else {
    Announce(name + QStringLiteral(" was not imported. To read it byte by byte, press Cancel, "
                                   "then Manual Import."));
  }
}

void PandrelImport::AnnounceImported(std::int64_t cards_saved) {
  Announce(lblImportFile->Caption() + QStringLiteral(". ") +
           FromProgramText(pandrel::messages::CardsSaved(cards_saved)) +
           QStringLiteral(". Save as is available."));
}

void PandrelImport::ManualImportClick() {
  ClearForImport();
  const std::optional<ImportEnd> end = import_view_->RunManualImport();
  if (!end) return;
  const std::int64_t cards_saved = end->cards_saved;

  ShowImported(cards_saved);
  program_.EndPulse();
  cmdSave->setEnabled(true);
  Timer1->start();
  forms::PlaceTwips(txtFileContents, 2520, 480, kManualTextWidth, 2415);
  SetOuterWidthTwips(kManualWindowWidth);
  program_.HideTips();
  cmdManImport->setVisible(false);
  PicLogo->setVisible(true);
  cmdManImport->CoverChanged();
  ShowProgressWidth(0);
  cmdCancel->setEnabled(true);
  cmdSave->setVisible(true);
  AnnounceImported(cards_saved);
}

void PandrelImport::ForgetImport() {
  Timer1->stop();
  cmdSave->StopBlinking();
  cmdSave->setVisible(true);
  txtFileContents->clear();
  SetProgressCaption(QString());
  List1->clear();
  cmdSave->setEnabled(false);
  cmdManImport->setEnabled(true);
  lblImportFile->SetCaption(QStringLiteral("File to Import: ") + program_.ImportFileName());
  Announce(QString());
}

void PandrelImport::CancelClick() {
  ForgetImport();
  RemoveScratchFile();
}

void PandrelImport::BackClick() {
  ForgetImport();
  RemoveScratchFile();
  program_.ShowFileSelection();
  Unload();
}

void PandrelImport::RemoveScratchFile() {
  try {
    program_.CurrentImportSession()->Discard();
  } catch (const pandrel::FileError& error) {
    forms::MsgBox(FileErrorText(error), forms::msgbox::kInformation,
                  QStringLiteral("Pandrel Import"));
  }
}

void PandrelImport::SaveAsClick() {
  Timer1->stop();
  cmdSave->StopBlinking();
  cmdSave->setVisible(true);
  program_.OpenSaveAs();
}

void PandrelImport::Blink() {
  cmdSave->Blink();
}

bool PandrelImport::SaveAsBlanked() const {
  return cmdSave->Blanked();
}

}  // namespace windows
