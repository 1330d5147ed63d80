#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QRect>
#include <QScrollBar>
#include <QString>
#include <QStyle>
#include <optional>

class QStyleOptionSlider;

namespace forms {

// "MS Sans Serif" 8.25 pt bold where it exists, else a font with its widths (Liberation Sans or
// Nimbus Sans, which have Arial's and Helvetica's), else the system's sans-serif, at that size.
QFont BoldSansSerif();

// The windows' colours as designed, light whatever the desktop's theme: the designed navy texts
// and grey, yellow and white backgrounds keep their contrast only among light colours.
QPalette DesignedPalette();

// Fits every command button's caption inside its button, where the font's widths exceed those
// the button was designed for: the letters stand a little closer, and where that is not enough
// the caption is set a little smaller.
void FitCaptions(QWidget& window);

// Text for the screen: a lone CR breaks the line as CR LF does, and U+0000 shows as a lozenge
// (U+25CA) instead of ending the text.
QString DisplayText(const QString& text);

// A label that never reads its caption as rich text.
class Label : public QLabel {
  Q_OBJECT

 public:
  explicit Label(QWidget* parent, const QString& caption = {});

  void SetCaption(const QString& caption);      // through DisplayText
  QString Caption() const { return caption_; }  // as set, before DisplayText
  void SetTransparent(bool transparent);
  void SetForeground(const QColor& colour);
  void SetBackground(const QColor& colour);  // opaque
  // One line, never wrapped; a caption too wide for it keeps its start and end around an
  // ellipsis, and shows whole as the tooltip.
  void SetElided(bool elided);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ShowCaption();

  QString caption_;
  bool elided_ = false;
};

// A command button that a control stacked above it may cover whole, as a picture box may. Covered,
// it takes no focus, so that neither Tab nor the Space that follows reaches a button nobody sees,
// and a screen reader is told it is out of sight; it keeps its place in the focus order for when
// it is uncovered.
class CommandButton : public QPushButton {
  Q_OBJECT

 public:
  explicit CommandButton(const QString& caption, QWidget* parent);

  bool IsCovered() const;
  // To be called after what lies above it was shown or hidden.
  void CoverChanged();

 private:
  bool covered_ = false;
  Qt::FocusPolicy uncovered_focus_ = Qt::StrongFocus;
};

// A button that blinks by its painting alone. Hidden, it would leave the focus chain: Qt would
// move the focus on, and the Space meant for it would press the next button. While it has the
// focus it stays drawn, and a screen reader finds it where it is all the time.
class BlinkingButton final : public QPushButton {
  Q_OBJECT

 public:
  using QPushButton::QPushButton;

  void Blink() { SetBlanked(!blanked_); }
  void StopBlinking() { SetBlanked(false); }
  // Whether the blink has it out of sight now.
  bool Blanked() const { return blanked_ && !hasFocus(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void SetBlanked(bool blanked);

  bool blanked_ = false;
};

enum class PictureBorder { None, FixedSingle };

// What a picture box stands for to a screen reader: a plain container, a picture, a button that
// its Click presses, or a progress bar with a value and no children of its own to read.
enum class PictureRole { Pane, Picture, Button, ProgressBar };

// A clipping container with a background colour, an optional picture at its top-left corner,
// an optional border and mouse cursor. Emits Click.
class PictureBox : public QFrame {
  Q_OBJECT

 public:
  explicit PictureBox(QWidget* parent, PictureBorder border = PictureBorder::FixedSingle);

  void SetBackground(const QColor& colour);
  void SetPicture(const QPixmap& picture);
  // Widths and heights are twips; the inside is what lies within the border.
  void SetWidthTwips(int twips);
  int WidthTwips() const;

  void SetAccessibleRole(PictureRole role) { accessible_role_ = role; }
  PictureRole AccessibleRole() const { return accessible_role_; }
  // A progress bar's value, 0 to 100, as a screen reader reads it.
  void SetProgressPercent(int percent);
  int ProgressPercent() const { return progress_percent_; }
  // What a click does, for a screen reader's press action, and the key that does it too.
  void Press() { emit Click(); }
  void SetKeyBinding(const QString& keys) { key_binding_ = keys; }
  QString KeyBinding() const { return key_binding_; }

 signals:
  void Click();

 protected:
  void childEvent(QChildEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ClipChild(QWidget* child);

  QPixmap picture_;
  PictureRole accessible_role_ = PictureRole::Pane;
  int progress_percent_ = 0;
  QString key_binding_;
  std::optional<QColor> background_;  // painted, not set in the palette, so children keep theirs
  std::optional<int> width_twips_;
};

// A scroll bar that is repainted only when what it shows has changed. A list or a text box sets
// its scroll bar's range after every change of its contents, and each change repaints the bar,
// though its slider mostly stays where it was (at its shortest, with thousands of lines).
class ScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit ScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

  // Whether a longer range leaves the bar as it looks: the slider at its shortest and at the
  // start.
  bool ShortestAtStart() const;

 protected:
  void sliderChange(SliderChange change) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // What a range, a step or a value decides of the bar's pixels.
  struct Look {
    QRect slider;
    QStyle::State state;
    bool at_minimum;
    bool at_maximum;
    bool operator==(const Look&) const = default;
  };
  Look CurrentLook() const;
  // The slider's place, with `option` filled in for the style's other questions.
  QRect SliderRect(QStyleOptionSlider& option) const;

  std::optional<Look> painted_;
};

}  // namespace forms
