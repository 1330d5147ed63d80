#include "windows/pandrel_import.h"

#include <QAbstractTextDocumentLayout>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QShortcut>
#include <QSignalBlocker>
#include <cmath>
#include <limits>
#include <new>
#include <optional>

#include "forms/accessibility.h"
#include "forms/message_box.h"
#include "forms/twips.h"
#include "forms/uniform_lines.h"
#include "pandrel/cardfile_import.h"
#include "pandrel/file_error.h"
#include "pandrel/messages.h"
#include "pandrel/record_stores.h"
#include "windows/artwork.h"
#include "windows/cardfile_text.h"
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
// While the pulses run, the window is painted 40 times a second: smooth enough (30 are the least a
// moving picture needs), and each frame's painting is time the pulses lose.
constexpr qint64 kFrameMs = 25;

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

// A list lays its lines out anew, all of them, after every title added: with thousands of titles
// that costs more than the pulse that follows. While the pulses pace the window's paints, the
// layout waits for the frame that shows it. And a list repaints every line in view after each
// layout, which costs most of a frame's painting, though titles only come at the end: the lines
// in view are repainted only where new ones come into view.
class TitleList final : public QListWidget {
 public:
  explicit TitleList(QWidget* parent) : QListWidget(parent) {
    // Cleared lines are gone from the layout too: a new import's titles are new lines again.
    connect(model(), &QAbstractItemModel::modelReset, this, [this] { laid_out_rows_ = 0; });
    connect(model(), &QAbstractItemModel::rowsRemoved, this,
            [this] { laid_out_rows_ = std::min(laid_out_rows_, count()); });
  }
  // The model is a child that QWidget's destructor deletes after this part of the object is
  // gone, and it clears itself on the way: its signals must no longer reach these members.
  ~TitleList() override { model()->disconnect(this); }
  TitleList(const TitleList&) = delete;
  TitleList& operator=(const TitleList&) = delete;

  void doItemsLayout() override {
    if (layout_waits_) {
      layout_due_ = true;
      return;
    }
    QListWidget::doItemsLayout();
  }

  void paintEvent(QPaintEvent* event) override {
    // The lines are painted from their layout, which each new line clears: a paint that comes
    // while the layout waits (the window exposed) lays them out first.
    executeDelayedItemsLayout();  // a layout the list has yet to ask for is due from here
    if (layout_due_) {
      const bool waits = layout_waits_;
      LayOutNow();
      layout_waits_ = waits;
    }
    QListWidget::paintEvent(event);
  }

  void WaitWithLayout() { layout_waits_ = true; }
  void LayOutNow() {
    layout_waits_ = false;
    if (!layout_due_) return;
    layout_due_ = false;
    QWidget* lines = viewport();
    const QSize size = lines->size();
    const int first_new = laid_out_rows_;
    const bool only_added = count() >= laid_out_rows_ && lines->updatesEnabled();
    if (only_added) lines->setAttribute(Qt::WA_UpdatesDisabled, true);
    QListWidget::doItemsLayout();
    laid_out_rows_ = count();
    laid_out_width_ = LineWidth();
    laid_out_bottom_ = count() == 0 ? 0 : visualItemRect(item(count() - 1)).bottom();
    if (!only_added) return;
    lines->setAttribute(Qt::WA_UpdatesDisabled, false);
    if (lines->size() != size) {
      lines->update();  // a scroll bar came or went
      return;
    }
    for (int row = first_new; row < count(); ++row) {
      const QRect line = visualItemRect(item(row));
      if (!line.intersects(lines->rect())) break;
      lines->update(line);
    }
  }
  // A layout takes all lines in, and with thousands of them costs more than the frame's painting.
  // A frame needs none while it would change nothing in sight: the new lines come below those in
  // view, no title is wider, and the slider is at its shortest at the top, where more lines leave
  // it. The lines are laid out once their layout shows (LayOutNow).
  void LayOutForFrame() {
    if (layout_due_ && LayoutShowsNothingNew()) return;  // and goes on waiting
    LayOutNow();
  }

 private:
  bool LayoutShowsNothingNew() {
    if (laid_out_rows_ == 0 || count() < laid_out_rows_ || !viewport()->updatesEnabled()) {
      return false;
    }
    const auto* bar = qobject_cast<const forms::ScrollBar*>(verticalScrollBar());
    if (bar == nullptr || !bar->isVisible() || !bar->ShortestAtStart()) return false;
    // Each new line clears the list's own layout, so the last one's place is kept here.
    return LineWidth() == laid_out_width_ && laid_out_bottom_ + 1 >= viewport()->height();
  }
  int LineWidth() {
    if (count() == 0) return 0;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    return itemDelegate()->sizeHint(option, model()->index(0, 0)).width();
  }

  bool layout_waits_ = false;
  bool layout_due_ = false;
  int laid_out_rows_ = 0;    // the rows the last layout in LayOutNow took in
  int laid_out_width_ = 0;   // the width of their lines
  int laid_out_bottom_ = 0;  // and the bottom edge of the last one, in the viewport
};

// "Save as" blinks by its painting alone. Hidden, it would leave the focus chain: Qt would move
// the focus on to Cancel, and the Space meant to save would throw the import away. While it has
// the focus it stays drawn, and a screen reader finds it where it is all the time.
class BlinkingButton final : public QPushButton {
 public:
  using QPushButton::QPushButton;

  void Blink() { SetBlanked(!blanked_); }
  void StopBlinking() { SetBlanked(false); }
  // Whether the blink has it out of sight now.
  bool Blanked() const { return blanked_ && !hasFocus(); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (Blanked()) return;  // the window's face shows through
    QPushButton::paintEvent(event);
  }

 private:
  void SetBlanked(bool blanked) {
    if (blanked == blanked_) return;
    blanked_ = blanked;
    update();
  }

  bool blanked_ = false;
};

int ProgressWidth(std::int64_t total, std::int64_t current) {
  if (total <= 0) return current > 0 ? kFullProgressWidth : 0;
  const double width = static_cast<double>(current) / static_cast<double>(total) *
                       static_cast<double>(kFullProgressWidth);
  const double rounded = std::nearbyint(width);  // the default rounding mode: half to even
  constexpr double kMax = std::numeric_limits<std::int16_t>::max();
  return static_cast<int>(std::clamp(rounded, 0.0, kMax));
}

PandrelImport::PandrelImport(Program& program) : forms::Form(kDesign), program_(program) {
  setObjectName(QStringLiteral("pandrelImport"));
  setWindowIcon(ImportManagerIcon());
  BuildControls();
  forms::FitCaptions(*this);
  Load();
}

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

  title_list_ = new TitleList(this);
  List1 = Named(static_cast<QListWidget*>(title_list_), "List1");
  List1->setSortingEnabled(false);
  new forms::UniformLines(List1);  // thousands of titles, all alike
  forms::PlaceTwips(List1, 240, 480, 2115, 2400);

  txtFileContents = Named(new QPlainTextEdit(this), "txtFileContents");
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
  save_button_ = new BlinkingButton(QStringLiteral("Save as"), this);
  cmdSave = Named(static_cast<QPushButton*>(save_button_), "cmdSave");
  forms::PlaceTwips(cmdSave, 3720, 3060, 1095, 375);
  manual_button_ = new forms::CommandButton(QStringLiteral("Manual Import"), this);
  cmdManImport = Named(static_cast<QPushButton*>(manual_button_), "cmdManImport");
  forms::PlaceTwips(cmdManImport, 4980, 3060, 1155, 375);

  // Created after the button, so it stacks above it and takes the clicks on that place.
  PicLogo = Named(new forms::PictureBox(this), "PicLogo");
  PicLogo->SetPicture(Logo());
  forms::PlaceTwips(PicLogo, 4980, 3060, 1155, 375);
  manual_button_->CoverChanged();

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
  lblImportFile->SetCaption(QStringLiteral("File to Import: ") + program_.SelectedFileName());
  ShowProgressWidth(0);
  program_.import_session.emplace(program_.working_directories);
}

void PandrelImport::OnUnload() {
  try {
    program_.import_session->Clear();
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

void PandrelImport::ProgressMoved(std::int64_t total, std::int64_t current) {
  UpdateProgress(total, current);
}

void PandrelImport::TitleListed(std::string_view title) {
  List1->addItem(forms::DisplayText(FromCardfileText(title, program_.code_page)));
}

void PandrelImport::RecordWritten(pandrel::RecordPart part, std::int64_t record_number) {
  const QString text = FromCardfileText(
      pandrel::messages::ProgressCaption(part, record_number).view(), program_.code_page);
  SetProgressCaption(text);
  lblYellow->SetCaption(text);
}

void PandrelImport::TextTaken(std::int64_t record_number, std::string_view text) {
  const std::string block = manual_blocks_
                                ? pandrel::messages::ManualRecordBlock(record_number, text)
                                : pandrel::messages::AutomaticRecordBlock(record_number, text);
  collected_blocks_ += block;
  // The box holds each record's block as it comes, but lays it out only for a frame's painting:
  // its layout's news waits for LayOutDisplay. The document's own setPlainText spares the
  // box's, which selects and reformats the whole text once more.
  QAbstractTextDocumentLayout* layout = txtFileContents->document()->documentLayout();
  {
    const QSignalBlocker quiet(layout);
    txtFileContents->document()->setPlainText(
        forms::DisplayText(FromCardfileText(block, program_.code_page)));
  }
  display_layout_stale_ = true;
}

void PandrelImport::ShowAllBlocks(std::string& collected) {
  const QString text = RecordDisplayText(collected, program_.code_page);
  std::string().swap(collected);  // megabytes that are not needed twice
  txtFileContents->setPlainText(text);
}

void PandrelImport::Pulse() {
  // A pulse comes every millisecond, and painting this window costs about one: while the pulses
  // run, the window's requests to paint are held back (event) and it is painted and flushed to the
  // screen in the pulse a frame falls due in, with every change since the last one, within that
  // pulse's millisecond rather than before it. Timers tick in every pulse.
  pacing_paints_ = true;
  if (last_frame_.isValid() && !last_frame_.hasExpired(kFrameMs)) {
    title_list_->WaitWithLayout();
    program_.Pulse();
    return;
  }
  program_.Pulse([this] {
    last_frame_.start();
    LayOutDisplay();
    title_list_->LayOutForFrame();
    PaintNow();
    title_list_->WaitWithLayout();
  });
}

bool PandrelImport::event(QEvent* event) {
  if (pacing_paints_ && event->type() == QEvent::UpdateRequest) {
    // Qt asks once and waits for the paint; the next frame's PaintNow answers it.
    return true;
  }
  return forms::Form::event(event);
}

// Paints every part of the window that changed and flushes it to the screen.
void PandrelImport::PaintNow() {
  QEvent request(QEvent::UpdateRequest);
  forms::Form::event(&request);
}

// Tells the record display what the blocks shown since the last frame did to its layout, so that
// it sets its scroll bar and repaints with the next frame.
void PandrelImport::LayOutDisplay() {
  if (!display_layout_stale_) return;
  display_layout_stale_ = false;
  QAbstractTextDocumentLayout* layout = txtFileContents->document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
  // The layout's own request to repaint was among the news held back.
  txtFileContents->viewport()->update();
}

void PandrelImport::PaintAsAlways() {
  LayOutDisplay();
  title_list_->LayOutNow();
  if (!pacing_paints_) return;
  pacing_paints_ = false;
  last_frame_.invalidate();
  // A request held back in the last frame is not asked again: the event loop paints what is
  // left as soon as it runs, behind a message box or after the handler.
  QCoreApplication::postEvent(this, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

pandrel::Answer PandrelImport::JudgeRun(const pandrel::DoubtfulRun& run) {
  PaintAsAlways();  // the run asked about is on screen behind the question
  const pandrel::messages::RunQuestion question = pandrel::messages::MakeRunQuestion(run);
  const int answer = forms::MsgBox(FromCardfileText(question.text, program_.code_page),
                                   forms::msgbox::kYesNoCancel + forms::msgbox::kQuestion,
                                   FromCardfileText(question.title, program_.code_page));
  if (answer == forms::msgbox::kYes) return pandrel::Answer::Yes;
  if (answer == forms::msgbox::kNo) return pandrel::Answer::No;
  return pandrel::Answer::Cancel;
}

bool PandrelImport::RunImport(const std::function<void(pandrel::ImportContext&)>& import) {
  pandrel::ScratchRecordFile scratch = program_.import_session->Scratch();
  pandrel::ImportContext context(scratch, *this);
  std::string().swap(collected_blocks_);
  std::optional<QString> stopped;  // why the import stopped
  try {
    import(context);
    // Even an import that did not succeed leaves what it read, titles and all.
    scratch.Flush();
  } catch (const pandrel::FileError& error) {
    stopped = FileErrorText(error);
  } catch (const std::bad_alloc&) {
    stopped = QStringLiteral("There is not enough memory for this Cardfile.");
  } catch (const std::exception& error) {
    stopped = QString::fromStdString(error.what());
  }
  PaintAsAlways();
  if (!stopped) return true;
  std::string().swap(collected_blocks_);
  ShowImportError(*stopped);
  return false;
}

void PandrelImport::ShowImportError(const QString& reason) {
  const QString text = QStringLiteral("The import stopped.\r") + reason;
  // Whatever the scratch file holds now is part of an import at most: it must not be saved.
  Timer1->stop();
  save_button_->StopBlinking();
  cmdSave->setVisible(true);
  cmdSave->setEnabled(false);
  forms::MsgBox(text, forms::msgbox::kInformation, QStringLiteral("Pandrel Import"));
  ShowProgressWidth(0);
  cmdCancel->setEnabled(true);
  Announce(program_.SelectedFileName() + QStringLiteral(" was not imported."));
}

void PandrelImport::ImportClick() {
  cmdCancel->setEnabled(false);
  lblImportFile->SetCaption(QStringLiteral("Importing ") + program_.SelectedFileName());
  Announce(lblImportFile->Caption());
  txtFileContents->clear();
  List1->clear();

  pandrel::ImportResult result;
  manual_blocks_ = false;
  const bool ran = RunImport([&](pandrel::ImportContext& context) {
    result =
        pandrel::ImportFile(program_.ImportFilePath(), pandrel::ImportMode::Automatic, context);
  });
  if (!ran) return;

  const QString name = program_.SelectedFileName();
  ShowAllBlocks(collected_blocks_);
  lblImportFile->SetCaption(name + QStringLiteral(" Imported"));
  SetProgressCaption(FromProgramText(pandrel::messages::CardsSaved(result.cards_saved)));
  if (result.succeeded) {
    cmdSave->setEnabled(true);
    Timer1->start();
  } else {
    lblImportFile->SetCaption(name);
    SetProgressCaption(QString());
    // The card a structure import could not read is named by its title, from the Cardfile.
    forms::MsgBox(
        FromCardfileText(pandrel::messages::ImportFailure(result.problem), program_.code_page),
        forms::msgbox::kInformation, FromProgramText(pandrel::messages::kLongRecordTitle));
    cmdCancel->setEnabled(true);
    cmdCancel->setFocus();
    cmdManImport->setVisible(true);
    PicLogo->setVisible(false);
    manual_button_->CoverChanged();
    cmdSave->setEnabled(false);
    program_.ShowTips();
  }
  ShowProgressWidth(0);
  cmdCancel->setEnabled(true);
  if (result.succeeded) {
    AnnounceImported(result.cards_saved);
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
  cmdCancel->setEnabled(false);
  txtFileContents->clear();
  List1->clear();
  lblImportFile->SetCaption(QStringLiteral("Importing ") + program_.SelectedFileName());
  Announce(lblImportFile->Caption());

  std::int64_t cards_saved = 0;
  manual_blocks_ = true;
  const bool ran = RunImport([&](pandrel::ImportContext& context) {
    cards_saved =
        pandrel::ImportFile(program_.ImportFilePath(), pandrel::ImportMode::Manual, context)
            .cards_saved;
  });
  if (!ran) return;

  ShowAllBlocks(collected_blocks_);
  lblImportFile->SetCaption(program_.SelectedFileName() + QStringLiteral(" Imported"));
  SetProgressCaption(FromProgramText(pandrel::messages::CardsSaved(cards_saved)));
  program_.EndPulse();
  cmdSave->setEnabled(true);
  Timer1->start();
  forms::PlaceTwips(txtFileContents, 2520, 480, kManualTextWidth, 2415);
  SetOuterWidthTwips(kManualWindowWidth);
  program_.HideTips();
  cmdManImport->setVisible(false);
  PicLogo->setVisible(true);
  manual_button_->CoverChanged();
  ShowProgressWidth(0);
  cmdCancel->setEnabled(true);
  cmdSave->setVisible(true);
  AnnounceImported(cards_saved);
}

void PandrelImport::ForgetImport() {
  Timer1->stop();
  save_button_->StopBlinking();
  cmdSave->setVisible(true);
  txtFileContents->clear();
  SetProgressCaption(QString());
  List1->clear();
  cmdSave->setEnabled(false);
  cmdManImport->setEnabled(true);
  lblImportFile->SetCaption(QStringLiteral("File to Import: ") + program_.SelectedFileName());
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
    program_.import_session->Discard();
  } catch (const pandrel::FileError& error) {
    forms::MsgBox(FileErrorText(error), forms::msgbox::kInformation,
                  QStringLiteral("Pandrel Import"));
  }
}

void PandrelImport::SaveAsClick() {
  Timer1->stop();
  save_button_->StopBlinking();
  cmdSave->setVisible(true);
  program_.OpenSaveAs();
}

void PandrelImport::Blink() {
  save_button_->Blink();
}

bool PandrelImport::SaveAsBlanked() const {
  return save_button_->Blanked();
}

}  // namespace windows
