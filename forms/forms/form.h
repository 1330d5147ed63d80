#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace forms {

enum class BorderStyle { FixedSingle, FixedDialog, Sizable };

// A window's designed appearance. Position and size are those of the client area, in twips.
struct FormDesign {
  QString caption;
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  BorderStyle border = BorderStyle::FixedSingle;
  bool control_box = true;  // system menu and close button
  bool minimize_button = false;
  bool maximize_button = false;
  // A form that is never drawn, as the busy pulse shown without a window, needs no palette: a
  // palette set on a window costs more than the rest of it, once per pulse.
  bool drawn = true;
};

// How a modal show appears. A busy pulse wants the nested loop and the blocked input, not a
// native window mapped and unmapped hundreds of times a second.
enum class ModalPresentation { Window, WithoutWindow };

// A loaded window. Constructing it builds its designed layout (the subclass's constructor adds
// the controls) and counts it as loaded; Unload runs the OnUnload handler and ends it. A hidden
// form stays loaded with its state. Forms are created only through a FormSlot.
class Form : public QWidget {
  Q_OBJECT

 public:
  // The Motif window manager hints the design asks of an X window manager: flags, functions,
  // decorations, input mode, status.
  using MotifHints = std::array<std::uint32_t, 5>;

  explicit Form(const FormDesign& design);
  ~Form() override;

  void Show();  // modeless; a hidden form reappears as it was
  // Shown beside the active window, which keeps the focus: for a window that has nothing to
  // take it.
  void ShowWithoutActivating();
  // Runs a nested event loop until the form is unloaded or hidden. Meanwhile the program's other
  // windows take no mouse or keyboard input; repaints and timers go on. `first`, where given,
  // runs once their input is blocked, before the loop.
  void ShowModal(ModalPresentation presentation = ModalPresentation::Window,
                 const std::function<void()>& first = {});
  void Hide();
  // Runs OnUnload, hides the form and schedules its deletion; from now on it counts as unloaded
  // and its slot loads a fresh one. Safe to call from the form's own event handlers.
  void Unload();

  bool IsUnloaded() const { return unloaded_; }
  bool IsShownModally() const { return modal_depth_ > 0; }

  // The title bar's text, shown as it stands: "[*]" is no placeholder, U+0000 ends nothing.
  void SetCaption(const QString& caption);
  QString Caption() const { return caption_; }

  // The window's outer width, frame included, as code sets it.
  void SetOuterWidthTwips(int twips);
  int OuterWidthTwips() const;

 signals:
  void Unloaded();

 protected:
  virtual void OnUnload() {}
  void closeEvent(QCloseEvent* event) override;  // the close box unloads the form
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  struct ModalRun;
  void ShowFocusFrame();
  void EndModalRuns(bool window_only);
  bool Uncount();

  QString caption_;
  bool fixed_size_ = true;
  MotifHints motif_hints_{};
  std::optional<int> outer_width_twips_;
  bool unloading_ = false;
  bool unloaded_ = false;
  bool counted_ = false;
  int modal_depth_ = 0;
  std::vector<ModalRun*> modal_runs_;
};

// Whether a modal show runs whose input `widget` may not take. A screen reader's actions reach
// a control without an input event, so each one asks this where a click would have been dropped.
bool InputBlocked(const QWidget& widget);

// The number of forms loaded now, hidden ones included.
int LoadedFormCount();

// Unloads every loaded form, the latest loaded first, as the platform does when the session
// ends: each one's unload handler runs.
void UnloadAllForms();

// Called once when the last loaded form unloads (the app quits there). Tests leave it unset.
void SetLastFormUnloadedHandler(std::function<void()> handler);

// Holds at most one loaded instance of a window; loading an unloaded one builds it anew from its
// design.
template <class F>
class FormSlot {
 public:
  explicit FormSlot(std::function<F*()> factory) : factory_(std::move(factory)) {}
  ~FormSlot() {
    if (IsLoaded()) delete form_.data();
  }
  FormSlot(const FormSlot&) = delete;
  FormSlot& operator=(const FormSlot&) = delete;

  bool IsLoaded() const { return form_ && !form_->IsUnloaded(); }
  F* Get() const { return IsLoaded() ? form_.data() : nullptr; }
  F& Load() {
    if (!IsLoaded()) form_ = factory_();
    return *form_;
  }
  void Unload() {
    if (IsLoaded()) form_->Unload();
  }

 private:
  std::function<F*()> factory_;
  QPointer<F> form_;
};

}  // namespace forms
