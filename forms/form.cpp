#include "forms/form.h"

#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFocusFrame>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "forms/accessibility.h"
#include "forms/controls.h"
#include "forms/twips.h"
#include "internal.h"

namespace forms {

struct Form::ModalRun {
  QEventLoop loop;
  ModalPresentation presentation = ModalPresentation::Window;
  bool ended = false;  // a quit before exec() starts would be lost
};

namespace {

// Every loaded form, in the order they were loaded.
std::vector<Form*>& LoadedForms() {
  static std::vector<Form*> forms;
  return forms;
}

std::function<void()>& LastFormUnloadedHandler() {
  static std::function<void()> handler;
  return handler;
}

Qt::WindowFlags WindowFlagsFor(const FormDesign& design) {
  Qt::WindowFlags flags = design.border == BorderStyle::FixedDialog ? Qt::Dialog : Qt::Window;
  // Customised, so that only the buttons asked for appear.
  flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (design.border != BorderStyle::Sizable) flags |= Qt::MSWindowsFixedSizeDialogHint;
  if (design.control_box) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (design.minimize_button) flags |= Qt::WindowMinimizeButtonHint;
    if (design.maximize_button) flags |= Qt::WindowMaximizeButtonHint;
  }
  return flags;
}

Form::MotifHints MotifHintsFor(const FormDesign& design) {
  enum : std::uint32_t { kFunctions = 1 << 0, kDecorations = 1 << 1 };
  enum : std::uint32_t {
    kFunctionResize = 1 << 1,
    kFunctionMove = 1 << 2,
    kFunctionMinimize = 1 << 3,
    kFunctionMaximize = 1 << 4,
    kFunctionClose = 1 << 5,
  };
  enum : std::uint32_t {
    kDecorBorder = 1 << 1,
    kDecorResizeHandle = 1 << 2,
    kDecorTitle = 1 << 3,
    kDecorMenu = 1 << 4,
    kDecorMinimize = 1 << 5,
    kDecorMaximize = 1 << 6,
  };
  std::uint32_t functions = kFunctionMove;
  std::uint32_t decorations = kDecorBorder | kDecorTitle;
  if (design.border == BorderStyle::Sizable) {
    functions |= kFunctionResize;
    decorations |= kDecorResizeHandle;
  }
  if (design.control_box) {
    functions |= kFunctionClose;
    decorations |= kDecorMenu;
    if (design.minimize_button) {
      functions |= kFunctionMinimize;
      decorations |= kDecorMinimize;
    }
    if (design.maximize_button) {
      functions |= kFunctionMaximize;
      decorations |= kDecorMaximize;
    }
  }
  return {kFunctions | kDecorations, functions, decorations, 0, 0};
}

// Qt's X platform writes only the hints' functions, so window managers that read the
// decorations (weston's XWayland, mutter, KWin, xfwm4) draw a minimise and a maximise button on
// every window, a control box on those designed without one. The hints are written whole before
// the window is mapped, which is when window managers read them first.
void WriteMotifHints(QWidget& window, const Form::MotifHints& hints) {
  auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
  // Never a native window made for this: a form shown without one (the busy pulse) keeps none.
  if (x11 == nullptr || x11->connection() == nullptr || window.internalWinId() == 0) return;
  xcb_connection_t* connection = x11->connection();
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, sizeof kName - 1, kName), nullptr);
  if (atom == nullptr) return;
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE,
                      static_cast<xcb_window_t>(window.internalWinId()), atom->atom, atom->atom, 32,
                      static_cast<std::uint32_t>(hints.size()), hints.data());
  xcb_flush(connection);
  std::free(atom);
}

// On native Wayland the title bar is Qt's own: it centres the caption over the whole bar in a
// 14-pixel font and cuts it where its three buttons begin, about 148 pixels of the bar besides
// the caption. A window too narrow for its caption there is made as wide as the caption needs,
// so that every caption stays whole; elsewhere the desktop draws title bars to fit.
int WidthForCaption(const QString& caption, int designed_width) {
  if (!QGuiApplication::platformName().startsWith(QStringLiteral("wayland"))) {
    return designed_width;
  }
  QFont title_font = QGuiApplication::font();
  title_font.setPixelSize(14);
  constexpr int kBarBesidesCaption = 148 + 8;  // with a little room to spare
  const int needed = QFontMetrics(title_font).horizontalAdvance(caption) + kBarBesidesCaption;
  return std::max(designed_width, needed);
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::NonClientAreaMouseButtonPress:
    case QEvent::NonClientAreaMouseButtonRelease:
    case QEvent::NonClientAreaMouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::Close:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
      return true;
    default:
      return false;
  }
}

// While a form is shown modally, user input to every other window is dropped here, before any
// widget sees it. Qt's own window modality would do for a mapped window, but the busy pulse maps
// none, and input that arrives in the meantime must be lost, not delivered after the pulse.
class InputBlocker final : public QObject {
 public:
  std::vector<QPointer<Form>> modal_forms;  // innermost last

  // Whether input to `widget` reaches it while the innermost modal show runs.
  bool TakesInput(const QWidget* widget) const {
    const Form* modal = modal_forms.back();
    // Popups such as a combo box's list are windows of their own but children of a control.
    for (const QWidget* w = widget; w != nullptr; w = w->parentWidget()) {
      if (w == modal) return true;
      if (!w->isWindow()) continue;
      if (qobject_cast<const Form*>(w) != nullptr) return false;
      if (w->isModal()) return true;  // a message box asked from inside the modal show
    }
    return false;
  }

 protected:
  bool eventFilter(QObject* receiver, QEvent* event) override {
    if (!IsUserInput(event->type()) || !receiver->isWidgetType()) return false;
    if (TakesInput(static_cast<QWidget*>(receiver))) return false;
    // An accepted override tells Qt the key is taken, so no shortcut fires; the key press that
    // follows is dropped here too. A close must be refused, or Qt hides the window anyway.
    if (event->type() == QEvent::ShortcutOverride) {
      event->accept();
    } else {
      event->ignore();
    }
    return true;
  }
};

InputBlocker& Blocker() {
  static auto* blocker = new InputBlocker;  // outlives every form; never torn down at exit
  return *blocker;
}

class ModalScope {
 public:
  explicit ModalScope(Form* form) {
    InputBlocker& blocker = Blocker();
    if (blocker.modal_forms.empty()) QCoreApplication::instance()->installEventFilter(&blocker);
    blocker.modal_forms.emplace_back(form);
  }
  ~ModalScope() {
    InputBlocker& blocker = Blocker();
    blocker.modal_forms.pop_back();
    if (blocker.modal_forms.empty()) QCoreApplication::instance()->removeEventFilter(&blocker);
  }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;
};

// A list shows its focus only as a dotted line around its current line, which the navy of a
// selected line hides, and a text box only by its caret: the one with the focus gets a ring
// around it instead, from the moment its window opens.
void RingFocusedLists() {
  static const bool connected = [] {
    static QPointer<QFocusFrame> ring;
    QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
      auto* list = qobject_cast<QAbstractScrollArea*>(now);
      const bool ringed = list != nullptr && qobject_cast<Form*>(list->window()) != nullptr;
      if (!ringed) {
        if (ring) ring->setWidget(nullptr);
        return;
      }
      if (!ring) ring = new QFocusFrame(list);
      QPalette colours = DesignedPalette();
      colours.setColor(QPalette::WindowText, colours.color(QPalette::Highlight));
      ring->setPalette(colours);
      ring->setWidget(list);
    });
    return true;
  }();
  static_cast<void>(connected);
}

}  // namespace

Form::Form(const FormDesign& design) : QWidget(nullptr, WindowFlagsFor(design)) {
  InstallAccessibleKinds();
  RingFocusedLists();
  if (design.drawn) setPalette(DesignedPalette());
  SetCaption(design.caption);
  QRect client = TwipsRect(design.left, design.top, design.width, design.height);
  client.setWidth(WidthForCaption(design.caption, client.width()));
  motif_hints_ = MotifHintsFor(design);
  fixed_size_ = design.border != BorderStyle::Sizable;
  if (fixed_size_) setFixedSize(client.size());
  setGeometry(client);  // a window's geometry is its client area; move() would place the frame
  LoadedForms().push_back(this);
  counted_ = true;
}

Form::~Form() {
  EndModalRuns(false);
  Uncount();
}

void Form::SetCaption(const QString& caption) {
  caption_ = caption;
  setWindowTitle(internal::LiteralWindowTitle(caption));
}

void Form::Show() {
  if (unloaded_ || unloading_) return;
  ShowFocusFrame();
  show();
  raise();
  activateWindow();
}

void Form::ShowWithoutActivating() {
  if (unloaded_ || unloading_) return;
  ShowFocusFrame();
  if (isVisible()) return;  // left where it is, and the active window stays active
  setAttribute(Qt::WA_ShowWithoutActivating, true);
  show();
  setAttribute(Qt::WA_ShowWithoutActivating, false);
}

// Qt draws the focus frame only once a key has moved the focus; a keyboard user needs to see
// where the focus is from the start.
void Form::ShowFocusFrame() {
  setAttribute(Qt::WA_KeyboardFocusChange, true);
}

void Form::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Qt forgets the keys' focus changes when another window takes the activation.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ShowFocusFrame();
}

void Form::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ShowFocusFrame();
  // Qt writes its own hints whenever it creates the native window; a top-level window's show
  // event comes after that and before the window is mapped.
  if (!event->spontaneous()) WriteMotifHints(*this, motif_hints_);
}

void Form::keyPressEvent(QKeyEvent* event) {
  // A button outside a dialog ignores Enter, which then comes here; it presses the focused one,
  // as Space does. The windows have no default button that Enter would press from elsewhere.
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    if (button != nullptr && button->isEnabled() && button->isVisible() &&
        button->window() == this) {
      button->click();
      event->accept();
      return;
    }
  }
  QWidget::keyPressEvent(event);
}

void Form::ShowModal(ModalPresentation presentation, const std::function<void()>& first) {
  if (unloaded_ || unloading_) return;
  const QPointer<Form> self(this);
  if (presentation == ModalPresentation::Window) {
    if (isVisible()) hide();  // modality takes effect only when the window is shown anew
    setWindowModality(Qt::ApplicationModal);
  }
  ModalRun run;
  run.presentation = presentation;
  modal_runs_.push_back(&run);
  ++modal_depth_;
  {
    const ModalScope scope(this);
    if (presentation == ModalPresentation::Window) Show();
    if (first) first();
    if (!run.ended) run.loop.exec();
  }
  // The loop may have run this form's deferred deletion.
  if (!self) return;
  std::erase(modal_runs_, &run);
  --modal_depth_;
  if (presentation == ModalPresentation::Window && !isVisible()) {
    setWindowModality(Qt::NonModal);
  }
}

void Form::Hide() {
  hide();
  EndModalRuns(false);
}

void Form::Unload() {
  if (unloaded_ || unloading_) return;
  unloading_ = true;
  OnUnload();
  hide();
  unloaded_ = true;
  EndModalRuns(false);
  const bool last = Uncount();
  const QPointer<Form> self(this);
  emit Unloaded();
  if (self) deleteLater();
  if (last && LastFormUnloadedHandler()) LastFormUnloadedHandler()();
}

void Form::SetOuterWidthTwips(int twips) {
  const int frame = frameGeometry().width() - geometry().width();
  const int client = std::max(0, TwipsToPixels(twips) - frame);
  if (fixed_size_) {
    setFixedWidth(client);
  } else {
    resize(client, height());
  }
  outer_width_twips_ = twips;
}

int Form::OuterWidthTwips() const {
  const int outer = frameGeometry().width();
  // Twips that code set survive as long as they still describe the window's pixels.
  if (outer_width_twips_ && TwipsToPixels(*outer_width_twips_) == outer) {
    return *outer_width_twips_;
  }
  return PixelsToTwips(outer);
}

void Form::closeEvent(QCloseEvent* event) {
  Unload();
  event->accept();
}

void Form::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  // A hide by code ends a modal show; minimising by the user is no hide by code.
  if (!event->spontaneous()) EndModalRuns(true);
}

void Form::EndModalRuns(bool window_only) {
  for (ModalRun* run : modal_runs_) {
    if (window_only && run->presentation != ModalPresentation::Window) continue;
    run->ended = true;
    run->loop.quit();
  }
}

bool Form::Uncount() {
  if (!counted_) return false;
  counted_ = false;
  std::erase(LoadedForms(), this);
  return LoadedForms().empty();
}

bool InputBlocked(const QWidget& widget) {
  // Qt's own modal windows, the message boxes, take the input of every other window too.
  if (const QWidget* modal = QApplication::activeModalWidget();
      modal != nullptr && modal != widget.window() && !modal->isAncestorOf(&widget)) {
    return true;
  }
  const InputBlocker& blocker = Blocker();
  return !blocker.modal_forms.empty() && !blocker.TakesInput(&widget);
}

int LoadedFormCount() {
  return static_cast<int>(LoadedForms().size());
}

void UnloadAllForms() {
  // An unload handler may load another form, which the next round unloads; a form already
  // unloading (one whose handler called this) is left to finish.
  constexpr int kRounds = 8;
  for (int round = 0; round < kRounds && !LoadedForms().empty(); ++round) {
    const std::vector<QPointer<Form>> latest_first(LoadedForms().rbegin(), LoadedForms().rend());
    for (const QPointer<Form>& form : latest_first) {
      if (form) form->Unload();
    }
  }
}

void SetLastFormUnloadedHandler(std::function<void()> handler) {
  LastFormUnloadedHandler() = std::move(handler);
}

}  // namespace forms
