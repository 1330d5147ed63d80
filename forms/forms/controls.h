#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <optional>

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

// Text for the screen: a lone CR breaks the line as CR LF does, and U+0000 shows as a visible
// mark instead of ending the text.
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

enum class PictureBorder { None, FixedSingle };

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
  std::optional<QColor> background_;  // painted, not set in the palette, so children keep theirs
  std::optional<int> width_twips_;
};

}  // namespace forms
