#include "forms/paced_painting.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QEvent>
#include <QSignalBlocker>
#include <algorithm>
#include <utility>

#include "forms/controls.h"

namespace forms {
namespace {

// While the pulses run, the window is painted 40 times a second: smooth enough (30 are the least a
// moving picture needs), and each frame's painting is time the pulses lose.
constexpr qint64 kFrameMs = 25;

}  // namespace

PaintPacing::PaintPacing(QWidget& window, std::vector<PacedControl*> controls)
    : QObject(&window), window_(window), controls_(std::move(controls)) {
  window_.installEventFilter(this);
}

std::function<void()> PaintPacing::Pulse() {
  paces_ = true;
  if (last_frame_.isValid() && !last_frame_.hasExpired(kFrameMs)) {
    for (PacedControl* control : controls_) control->WaitWithLayout();
    return {};
  }
  return [this] {
    last_frame_.start();
    for (PacedControl* control : controls_) control->LayOutForFrame();
    PaintNow();
    for (PacedControl* control : controls_) control->WaitWithLayout();
  };
}

void PaintPacing::End() {
  for (PacedControl* control : controls_) control->LayOutNow();
  if (!paces_) return;
  paces_ = false;
  last_frame_.invalidate();
  // A request held back in the last frame is not asked again: the event loop paints what is
  // left as soon as it runs, behind a message box or after the handler.
  QCoreApplication::postEvent(&window_, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
}

bool PaintPacing::eventFilter(QObject* watched, QEvent* event) {
  // Qt asks once and waits for the paint; the next frame's PaintNow answers it.
  return paces_ && !painting_now_ && watched == &window_ && event->type() == QEvent::UpdateRequest;
}

// Paints every part of the window that changed and flushes it to the screen.
void PaintPacing::PaintNow() {
  painting_now_ = true;
  QEvent request(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(&window_, &request);
  painting_now_ = false;
}

PacedList::PacedList(QWidget* parent) : QListWidget(parent) {
  // Cleared lines are gone from the layout too: a new import's lines are new lines again.
  connect(model(), &QAbstractItemModel::modelReset, this, [this] { laid_out_rows_ = 0; });
  connect(model(), &QAbstractItemModel::rowsRemoved, this,
          [this] { laid_out_rows_ = std::min(laid_out_rows_, count()); });
}

PacedList::~PacedList() {
  model()->disconnect(this);
}

void PacedList::doItemsLayout() {
  if (layout_waits_) {
    layout_due_ = true;
    return;
  }
  QListWidget::doItemsLayout();
}

void PacedList::paintEvent(QPaintEvent* event) {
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

void PacedList::LayOutNow() {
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
// view, no line is wider, and the slider is at its shortest at the top, where more lines leave
// it. The lines are laid out once their layout shows (LayOutNow).
void PacedList::LayOutForFrame() {
  if (layout_due_ && LayoutShowsNothingNew()) return;  // and goes on waiting
  LayOutNow();
}

bool PacedList::LayoutShowsNothingNew() {
  if (laid_out_rows_ == 0 || count() < laid_out_rows_ || !viewport()->updatesEnabled()) {
    return false;
  }
  const auto* bar = qobject_cast<const ScrollBar*>(verticalScrollBar());
  if (bar == nullptr || !bar->isVisible() || !bar->ShortestAtStart()) return false;
  // Each new line clears the list's own layout, so the last one's place is kept here.
  return LineWidth() == laid_out_width_ && laid_out_bottom_ + 1 >= viewport()->height();
}

int PacedList::LineWidth() {
  if (count() == 0) return 0;
  QStyleOptionViewItem option;
  initViewItemOption(&option);
  return itemDelegate()->sizeHint(option, model()->index(0, 0)).width();
}

PacedTextBox::PacedTextBox(QWidget* parent) : QPlainTextEdit(parent) {}

void PacedTextBox::ShowLater(const QString& text) {
  // The document's own setPlainText spares the box's, which selects and reformats the whole text
  // once more.
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  {
    const QSignalBlocker quiet(layout);
    document()->setPlainText(text);
  }
  layout_stale_ = true;
}

// Tells the box what the texts shown since the last frame did to its layout, so that it sets its
// scroll bar and repaints with the next frame.
void PacedTextBox::LayOutForFrame() {
  if (!layout_stale_) return;
  layout_stale_ = false;
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  emit layout->documentSizeChanged(layout->documentSize());
  // The layout's own request to repaint was among the news held back.
  viewport()->update();
}

}  // namespace forms
