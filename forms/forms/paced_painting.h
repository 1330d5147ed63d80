#pragma once

#include <QElapsedTimer>
#include <QListWidget>
#include <QObject>
#include <QPlainTextEdit>
#include <functional>
#include <vector>

namespace forms {

// A control whose layout can wait for the next frame of its window's paced painting.
class PacedControl {
 public:
  PacedControl() = default;
  virtual ~PacedControl() = default;
  PacedControl(const PacedControl&) = delete;
  PacedControl& operator=(const PacedControl&) = delete;

  // A frame is about to be painted: lays out what it is to show.
  virtual void LayOutForFrame() = 0;
  // Until the next frame, layouts wait.
  virtual void WaitWithLayout() = 0;
  // The pacing is over: everything is laid out, as it is without pacing.
  virtual void LayOutNow() = 0;
};

// Busy pulses come every millisecond, and painting a window costs about one. While they run,
// the window's requests to paint are held back, and it is painted and flushed to the screen
// once a frame, within the pulse that frame falls due in, with every change since the last one.
class PaintPacing final : public QObject {
 public:
  // `controls` are laid out for each frame in their order, and are the window's children.
  PaintPacing(QWidget& window, std::vector<PacedControl*> controls);

  bool Paces() const { return paces_; }
  // One pulse: from now on the painting is paced. Gives the frame to paint within the pulse
  // where one is due, and nothing otherwise.
  std::function<void()> Pulse();
  // Ends the pacing: the window paints on every change again, as it must behind a message box
  // and once the pulses are over.
  void End();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void PaintNow();

  QWidget& window_;
  std::vector<PacedControl*> controls_;
  QElapsedTimer last_frame_;  // when a pulse last painted the window
  bool paces_ = false;
  bool painting_now_ = false;
};

// A list that lays its lines out anew, all of them, after every line added: with thousands of
// lines that costs more than the pulse that follows. While the painting is paced, the layout
// waits for the frame that shows it. And a list repaints every line in view after each layout,
// which costs most of a frame's painting, though lines only come at the end: the lines in view
// are repainted only where new ones come into view.
class PacedList final : public QListWidget, public PacedControl {
 public:
  explicit PacedList(QWidget* parent);
  // The model is a child that QWidget's destructor deletes after this part of the object is
  // gone, and it clears itself on the way: its signals must no longer reach these members.
  ~PacedList() override;

  void doItemsLayout() override;
  void LayOutForFrame() override;
  void WaitWithLayout() override { layout_waits_ = true; }
  void LayOutNow() override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool LayoutShowsNothingNew();
  int LineWidth();

  bool layout_waits_ = false;
  bool layout_due_ = false;
  int laid_out_rows_ = 0;    // the rows the last layout in LayOutNow took in
  int laid_out_width_ = 0;   // the width of their lines
  int laid_out_bottom_ = 0;  // and the bottom edge of the last one, in the viewport
};

// A text box that holds each text shown through ShowLater at once but lays it out only for a
// frame's painting: a text of thousands of lines costs more to lay out than a pulse.
class PacedTextBox final : public QPlainTextEdit, public PacedControl {
 public:
  explicit PacedTextBox(QWidget* parent);

  // Replaces the text; its layout's news waits for the next frame, or the end of the pacing.
  void ShowLater(const QString& text);

  void LayOutForFrame() override;
  void WaitWithLayout() override {}
  void LayOutNow() override { LayOutForFrame(); }

 private:
  bool layout_stale_ = false;
};

}  // namespace forms
