#include "forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QVariant>
#include <QWidget>

#include "forms/controls.h"
#include "forms/form.h"

namespace forms {
namespace {

// Qt reads a plain QWidget window as a "filler": a screen reader then names no window at all.
class FormAccessible final : public QAccessibleWidget {
 public:
  explicit FormAccessible(Form* form)
      : QAccessibleWidget(form, (form->windowFlags() & Qt::WindowType_Mask) == Qt::Dialog
                                    ? QAccessible::Dialog
                                    : QAccessible::Window) {}
};

QAccessible::Role RoleOf(PictureRole role) {
  switch (role) {
    case PictureRole::Picture:
      return QAccessible::Graphic;
    case PictureRole::Button:
      return QAccessible::Button;
    case PictureRole::ProgressBar:
      return QAccessible::ProgressBar;
    case PictureRole::Pane:
      break;
  }
  return QAccessible::Pane;
}

class PictureAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit PictureAccessible(PictureBox* box)
      : QAccessibleWidget(box, RoleOf(box->AccessibleRole())) {}

  QAccessible::Role role() const override { return RoleOf(Box()->AccessibleRole()); }

  // A progress bar is read by its value and description; the captions inside it are the same
  // text twice, one of them out of sight on an empty bar.
  int childCount() const override { return IsProgress() ? 0 : QAccessibleWidget::childCount(); }
  QAccessibleInterface* child(int index) const override {
    return IsProgress() ? nullptr : QAccessibleWidget::child(index);
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return IsProgress() ? -1 : QAccessibleWidget::indexOfChild(child);
  }

  QString text(QAccessible::Text kind) const override {
    if (kind == QAccessible::Value && IsProgress()) {
      return QString::number(Box()->ProgressPercent()) + QLatin1Char('%');
    }
    return QAccessibleWidget::text(kind);
  }

  QStringList actionNames() const override {
    if (Box()->AccessibleRole() == PictureRole::Button) return {pressAction()};
    return QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction() && Box()->AccessibleRole() == PictureRole::Button) {
      // From the event loop, as a click comes: the press may close the window it lies in.
      QMetaObject::invokeMethod(
          Box(),
          [box = QPointer<PictureBox>(Box())] {
            if (box) box->Press();
          },
          Qt::QueuedConnection);
      return;
    }
    QAccessibleWidget::doAction(action);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == pressAction() && !Box()->KeyBinding().isEmpty()) return {Box()->KeyBinding()};
    return QAccessibleWidget::keyBindingsForAction(action);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface && IsProgress()) {
      return static_cast<QAccessibleValueInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(type);
  }
  QVariant currentValue() const override { return Box()->ProgressPercent(); }
  void setCurrentValue(const QVariant&) override {}  // the import moves it, nobody else
  QVariant maximumValue() const override { return 100; }
  QVariant minimumValue() const override { return 0; }
  QVariant minimumStepSize() const override { return 1; }

 private:
  PictureBox* Box() const { return static_cast<PictureBox*>(object()); }
  bool IsProgress() const { return Box()->AccessibleRole() == PictureRole::ProgressBar; }
};

// Qt's own button, but out of sight while something covers it.
class CommandButtonAccessible final : public QAccessibleWidget {
 public:
  explicit CommandButtonAccessible(CommandButton* button)
      : QAccessibleWidget(button, QAccessible::Button) {}

  QString text(QAccessible::Text kind) const override {
    // The windows' captions mark no access keys: the caption is the name.
    if (kind == QAccessible::Name && Button()->accessibleName().isEmpty()) return Button()->text();
    return QAccessibleWidget::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.pressed = Button()->isDown();
    if (Button()->IsCovered()) state.offscreen = true;
    return state;
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      if (Button()->isEnabled()) Button()->animateClick();  // as a key press would, not inside it
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  CommandButton* Button() const { return static_cast<CommandButton*>(object()); }
};

QAccessibleInterface* FormsAccessible(const QString& /*class_name*/, QObject* object) {
  if (auto* button = qobject_cast<CommandButton*>(object))
    return new CommandButtonAccessible(button);
  if (auto* form = qobject_cast<Form*>(object)) return new FormAccessible(form);
  if (auto* box = qobject_cast<PictureBox*>(object)) return new PictureAccessible(box);
  return nullptr;
}

}  // namespace

void InstallAccessibleKinds() {
  static const bool installed = [] {
    QAccessible::installFactory(FormsAccessible);
    return true;
  }();
  static_cast<void>(installed);
}

void Announce(QWidget& window, const QString& news) {
  static constexpr char kCarrier[] = "forms_news_carrier";
  QWidget* carrier = window.focusWidget() != nullptr ? window.focusWidget() : &window;
  const auto previous = window.property(kCarrier).value<QPointer<QObject>>();
  if (auto* earlier = qobject_cast<QWidget*>(previous.data()); earlier && earlier != carrier) {
    earlier->setAccessibleDescription(QString());
  }
  window.setProperty(kCarrier, QVariant::fromValue(QPointer<QObject>(carrier)));
  carrier->setAccessibleDescription(news);  // Qt tells the change to the screen reader
}

}  // namespace forms
