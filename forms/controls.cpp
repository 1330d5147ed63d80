#include "forms/controls.h"

#include <QAccessible>
#include <QChildEvent>
#include <QFontDatabase>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegion>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionSlider>
#include <cmath>

#include "forms/twips.h"
#include "internal.h"

namespace forms {
namespace {

// A zero byte on screen. The Unicode symbol for it (U+2400) is in none of the fonts the windows
// use (Liberation, Nimbus, DejaVu), which show an empty box for it; the lozenge is in all of them
// and in none of the Windows code pages, so it never stands for a character of the card itself.
constexpr QChar kNullMark(0x25CA);  // LOZENGE

}  // namespace

namespace internal {

QString LiteralWindowTitle(const QString& caption) {
  QString title = caption;
  title.replace(QChar(u'\0'), kNullMark);
  // Qt reads "[*]" as the modified-document placeholder and "[*][*]" as a literal "[*]".
  title.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
  return title;
}

}  // namespace internal

QFont BoldSansSerif() {
  static const QString family = [] {
    for (const char* candidate : {"MS Sans Serif", "Liberation Sans", "Nimbus Sans"}) {
      QString name = QString::fromLatin1(candidate);
      if (QFontDatabase::hasFamily(name)) return name;
    }
    const QString system = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
    return system.isEmpty() ? QStringLiteral("Sans Serif") : system;
  }();
  QFont font(family);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(8.25);
  font.setBold(true);
  return font;
}

QPalette DesignedPalette() {
  // Fusion's light colours, which the windows were drawn with, written out: the style's own
  // standard palette is the desktop theme's, dark under a dark GTK, qt6ct or KDE scheme. A
  // selected line is white on navy, as the designed platform showed it.
  static const QPalette palette = [] {
    const QColor face(0xef, 0xef, 0xef);
    QPalette colours(face);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      colours.setColor(group, QPalette::WindowText, Qt::black);
      colours.setColor(group, QPalette::Button, face);
      colours.setColor(group, QPalette::Light, Qt::white);
      colours.setColor(group, QPalette::Midlight, QColor(0xca, 0xca, 0xca));
      colours.setColor(group, QPalette::Dark, QColor(0x9f, 0x9f, 0x9f));
      colours.setColor(group, QPalette::Mid, QColor(0xb8, 0xb8, 0xb8));
      colours.setColor(group, QPalette::Text, Qt::black);
      colours.setColor(group, QPalette::BrightText, Qt::white);
      colours.setColor(group, QPalette::ButtonText, Qt::black);
      colours.setColor(group, QPalette::Base, Qt::white);
      colours.setColor(group, QPalette::Window, face);
      colours.setColor(group, QPalette::Shadow, QColor(0x76, 0x76, 0x76));
      colours.setColor(group, QPalette::Highlight, QColor(0, 0, 128));
      colours.setColor(group, QPalette::HighlightedText, Qt::white);
      colours.setColor(group, QPalette::AlternateBase, QColor(0xf7, 0xf7, 0xf7));
      colours.setColor(group, QPalette::ToolTipBase, QColor(0xff, 0xff, 0xdc));
      colours.setColor(group, QPalette::ToolTipText, Qt::black);
      colours.setColor(group, QPalette::PlaceholderText, QColor(0x80, 0x80, 0x80));
      colours.setColor(group, QPalette::Link, Qt::blue);
      colours.setColor(group, QPalette::LinkVisited, Qt::magenta);
    }
    const QColor greyed(0xbe, 0xbe, 0xbe);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::Dark}) {
      colours.setColor(QPalette::Disabled, role, greyed);
    }
    colours.setColor(QPalette::Disabled, QPalette::Base, face);
    colours.setColor(QPalette::Disabled, QPalette::Shadow, QColor(0xb1, 0xb1, 0xb1));
    colours.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x91, 0x91, 0x91));
    return colours;
  }();
  return palette;
}

namespace {

bool CaptionFits(const QPushButton& button, const QFont& font, const QRect& room) {
  const QFontMetrics metrics(font, &button);
  return room.contains(
      metrics.boundingRect(room, Qt::AlignCenter | Qt::TextShowMnemonic, button.text()));
}

// The button's font as designed where the caption fits, else with the letters set closer, at
// most by a tenth of their advance (closer letters are not seen, letters cut off at the edges
// are), and only where that is not enough, a quarter point smaller at a time.
QFont FittingFont(const QPushButton& button) {
  QStyleOptionButton option;
  option.initFrom(&button);
  if (button.autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
  const QRect room =
      button.style()->subElementRect(QStyle::SE_PushButtonContents, &option, &button);
  QFont font = button.font();
  constexpr int kNarrowestPercent = 90;
  constexpr double kSmallestPoints = 6;
  constexpr double kStepPoints = 0.25;
  for (double points = font.pointSizeF(); points >= kSmallestPoints; points -= kStepPoints) {
    font.setPointSizeF(points);
    for (int percent = 100; percent >= kNarrowestPercent; --percent) {
      font.setLetterSpacing(QFont::PercentageSpacing, percent);
      if (CaptionFits(button, font, room)) return font;
    }
  }
  return button.font();  // nothing fits a button this small: the caption shows as designed
}

}  // namespace

void FitCaptions(QWidget& window) {
  for (QPushButton* button : window.findChildren<QPushButton*>()) {
    if (!button->text().isEmpty()) button->setFont(FittingFont(*button));
  }
}

QString DisplayText(const QString& text) {
  // Written in place, as it never grows: a record display can hold megabytes.
  QString shown(text.size(), Qt::Uninitialized);
  QChar* out = shown.data();
  for (const QChar* in = text.cbegin(); in != text.cend(); ++in) {
    if (*in == u'\r') {
      *out++ = u'\n';
      if (in + 1 != text.cend() && in[1] == u'\n') ++in;
    } else if (*in == u'\0') {
      *out++ = kNullMark;
    } else {
      *out++ = *in;
    }
  }
  shown.truncate(out - shown.constData());
  return shown;
}

Label::Label(QWidget* parent, const QString& caption) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  // A designed label starts at its top-left corner and wraps within its width.
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  setWordWrap(true);
  setAutoFillBackground(true);
  SetCaption(caption);
}

void Label::SetCaption(const QString& caption) {
  caption_ = caption;
  ShowCaption();
}

void Label::SetElided(bool elided) {
  elided_ = elided;
  setWordWrap(!elided);
  ShowCaption();
}

void Label::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  if (elided_) ShowCaption();
}

void Label::ShowCaption() {
  const QString shown = DisplayText(caption_);
  if (!elided_) {
    setText(shown);
    return;
  }
  const QString fitted = fontMetrics().elidedText(shown, Qt::ElideMiddle, contentsRect().width());
  setText(fitted);
  // A tooltip reads anything that looks like markup as rich text; escaped, it shows as it stands.
  setToolTip(fitted == shown ? QString()
                             : QStringLiteral("<p style=\"white-space:pre\">") +
                                   shown.toHtmlEscaped() + QStringLiteral("</p>"));
}

void Label::SetTransparent(bool transparent) {
  setAutoFillBackground(!transparent);
}

void Label::SetForeground(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::WindowText, colour);
  setPalette(colours);
}

void Label::SetBackground(const QColor& colour) {
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colour);
  setPalette(colours);
  setAutoFillBackground(true);
}

CommandButton::CommandButton(const QString& caption, QWidget* parent)
    : QPushButton(caption, parent) {}

bool CommandButton::IsCovered() const {
  const QWidget* container = parentWidget();
  if (container == nullptr) return false;
  const QObjectList& stacked = container->children();  // the bottom one first
  for (qsizetype i = stacked.indexOf(const_cast<CommandButton*>(this)) + 1; i < stacked.size();
       ++i) {
    const auto* above = qobject_cast<const QWidget*>(stacked.at(i));
    if (above != nullptr && !above->isWindow() && above->isVisibleTo(container) &&
        above->geometry().contains(geometry())) {
      return true;
    }
  }
  return false;
}

void CommandButton::CoverChanged() {
  if (IsCovered() == covered_) return;
  covered_ = !covered_;
  if (covered_) {
    uncovered_focus_ = focusPolicy();
    // A focus it held would stay behind the cover, where Space still presses it; the window's
    // focus counts too, which comes back whenever the window is activated again.
    if (window()->focusWidget() == this) focusNextChild();
    setFocusPolicy(Qt::NoFocus);
  } else {
    setFocusPolicy(uncovered_focus_);
  }
  QAccessible::State changed;
  changed.offscreen = true;
  QAccessibleStateChangeEvent event(this, changed);
  QAccessible::updateAccessibility(&event);
}

void BlinkingButton::paintEvent(QPaintEvent* event) {
  if (Blanked()) return;  // the window's face shows through
  QPushButton::paintEvent(event);
}

void BlinkingButton::SetBlanked(bool blanked) {
  if (blanked == blanked_) return;
  blanked_ = blanked;
  update();
}

PictureBox::PictureBox(QWidget* parent, PictureBorder border) : QFrame(parent) {
  if (border == PictureBorder::FixedSingle) {
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
}

void PictureBox::SetBackground(const QColor& colour) {
  background_ = colour;
  update();
}

void PictureBox::SetPicture(const QPixmap& picture) {
  picture_ = picture;
  update();
}

void PictureBox::SetWidthTwips(int twips) {
  resize(TwipsToPixels(twips), height());
  width_twips_ = twips;
}

void PictureBox::SetProgressPercent(int percent) {
  if (percent == progress_percent_) return;
  progress_percent_ = percent;
  QAccessibleValueChangeEvent changed(this, percent);
  QAccessible::updateAccessibility(&changed);
}

int PictureBox::WidthTwips() const {
  // Twips that code set survive as long as they still describe the box's pixels.
  if (width_twips_ && TwipsToPixels(*width_twips_) == width()) return *width_twips_;
  return PixelsToTwips(width());
}

void PictureBox::childEvent(QChildEvent* event) {
  QFrame::childEvent(event);
  if (event->added() && event->child()->isWidgetType()) {
    event->child()->installEventFilter(this);
  }
}

bool PictureBox::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
      if (watched->parent() == this) ClipChild(static_cast<QWidget*>(watched));
      break;
    default:
      break;
  }
  return QFrame::eventFilter(watched, event);
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
  QFrame::mousePressEvent(event);
  event->accept();  // the release that makes the click comes back here
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
  QFrame::mouseReleaseEvent(event);
  event->accept();
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Click();
  }
}

void PictureBox::paintEvent(QPaintEvent* event) {
  {
    QPainter background(this);
    background.fillRect(rect(), background_.value_or(palette().color(QPalette::Window)));
  }
  QFrame::paintEvent(event);
  if (picture_.isNull()) return;
  QPainter painter(this);
  const QRect inside = contentsRect();
  painter.setClipRect(inside);
  painter.drawPixmap(inside.topLeft(), picture_);
}

void PictureBox::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  for (QObject* child : children()) {
    if (child->isWidgetType()) ClipChild(static_cast<QWidget*>(child));
  }
}

// Qt clips children to the box's outer edge; a picture box clips them at the border's inner edge,
// so a child larger than the inside leaves the border whole.
void PictureBox::ClipChild(QWidget* child) {
  if (child->isWindow()) return;
  const QRect inside = contentsRect();
  const QRect place = child->geometry();
  if (place.isEmpty() || inside.contains(place)) {
    child->clearMask();
    return;
  }
  const QRect visible = inside.intersected(place).translated(-place.topLeft());
  // An empty region would clear the mask; one outside the child hides all of it.
  child->setMask(visible.isEmpty() ? QRegion(-1, -1, 1, 1) : QRegion(visible));
}

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent) {}

QRect ScrollBar::SliderRect(QStyleOptionSlider& option) const {
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, this);
}

ScrollBar::Look ScrollBar::CurrentLook() const {
  QStyleOptionSlider option;
  const QRect slider = SliderRect(option);
  return {slider, option.state, option.sliderValue == option.minimum,
          option.sliderValue == option.maximum};
}

bool ScrollBar::ShortestAtStart() const {
  if (value() != minimum() || minimum() == maximum()) return false;
  QStyleOptionSlider option;
  const QRect slider = SliderRect(option);
  const int shortest = style()->pixelMetric(QStyle::PM_ScrollBarSliderMin, &option, this);
  return (orientation() == Qt::Vertical ? slider.height() : slider.width()) <= shortest;
}

void ScrollBar::sliderChange(SliderChange change) {
  // Everything else that changes the bar's pixels (its size, the mouse over it, the enabled
  // state, the palette) asks for its own repaint.
  if (painted_ && *painted_ == CurrentLook()) return;
  QScrollBar::sliderChange(change);
}

void ScrollBar::paintEvent(QPaintEvent* event) {
  painted_ = CurrentLook();
  QScrollBar::paintEvent(event);
}

}  // namespace forms
