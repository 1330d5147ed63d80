#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <optional>

namespace forms {

// "MS Sans Serif" 8.25 pt bold where it exists, else the system's sans-serif at that size.
QFont BoldSansSerif();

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

 private:
  QString caption_;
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
