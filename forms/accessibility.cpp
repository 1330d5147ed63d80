#include "forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QWidget>

#include "forms/controls.h"
#include "forms/file_lists.h"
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
            if (box && !InputBlocked(*box)) box->Press();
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

// Qt's own interface of a control, which one of ours wraps to change what it must: Qt's is asked
// for through the factories, this file's too, and is left in Qt's cache beside ours.
class AroundQt : public QAccessibleInterface {
 public:
  bool isValid() const override { return object_ != nullptr && Qt() != nullptr; }
  QObject* object() const override { return object_; }
  QWindow* window() const override { return Qt()->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return Qt()->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return Qt()->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return Qt()->childAt(x, y); }
  QAccessibleInterface* parent() const override { return Qt()->parent(); }
  QAccessibleInterface* child(int index) const override { return Qt()->child(index); }
  int childCount() const override { return Qt()->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return Qt()->indexOfChild(child);
  }
  QString text(QAccessible::Text kind) const override { return Qt()->text(kind); }
  void setText(QAccessible::Text kind, const QString& text) override { Qt()->setText(kind, text); }
  QRect rect() const override { return Qt()->rect(); }
  QAccessible::Role role() const override { return Qt()->role(); }
  QAccessible::State state() const override { return Qt()->state(); }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return Qt()->interface_cast(type);
  }

 protected:
  // Qt's interface of `object`, or 0 when it has none or is being asked for it now.
  static QAccessible::Id QtInterfaceOf(QObject* object) {
    static bool asking_qt = false;
    if (asking_qt) return 0;
    asking_qt = true;
    QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(object);
    asking_qt = false;
    if (qt == nullptr) return 0;
    // Qt's cache maps the object to ours and leaves its own in place when the object goes: it is
    // ours to delete.
    QObject::connect(object, &QObject::destroyed, [id = QAccessible::uniqueId(qt)] {
      if (QAccessible::accessibleInterface(id) != nullptr)
        QAccessible::deleteAccessibleInterface(id);
    });
    return QAccessible::uniqueId(qt);
  }

  AroundQt(QObject* object, QAccessible::Id qt) : object_(object), qt_(qt) {}
  QAccessibleInterface* Qt() const { return QAccessible::accessibleInterface(qt_); }

 private:
  QPointer<QObject> object_;
  QAccessible::Id qt_;
};

// Qt's own button, pressed as a click comes: from the event loop, not inside the screen reader's
// call, and dropped where a click would be, behind a modal show or on a button out of sight.
// Qt's press is an animated click, which clicks a tenth of a second later, by then perhaps within
// an import's busy pulse.
class ButtonAccessible final : public AroundQt, public QAccessibleActionInterface {
 public:
  static QAccessibleInterface* Around(QPushButton* button) {
    const QAccessible::Id qt = QtInterfaceOf(button);
    return qt == 0 ? nullptr : new ButtonAccessible(button, qt);
  }

  QString text(QAccessible::Text kind) const override {
    // The windows' captions mark no access keys: the caption is the name.
    if (kind == QAccessible::Name && Command() != nullptr && Button()->accessibleName().isEmpty()) {
      return Button()->text();
    }
    return AroundQt::text(kind);
  }
  QAccessible::State state() const override {
    QAccessible::State state = AroundQt::state();
    if (const CommandButton* button = Command(); button != nullptr && button->IsCovered()) {
      state.offscreen = true;
    }
    return state;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return AroundQt::interface_cast(type);
  }

  QStringList actionNames() const override { return QtActions()->actionNames(); }
  QString localizedActionDescription(const QString& action) const override {
    return QtActions()->localizedActionDescription(action);
  }
  void doAction(const QString& action) override {
    if (action != pressAction()) {
      QtActions()->doAction(action);
      return;
    }
    QMetaObject::invokeMethod(
        Button(),
        [button = QPointer<QPushButton>(Button())] {
          if (button == nullptr || !button->isEnabled() || InputBlocked(*button)) return;
          const auto* command = qobject_cast<const CommandButton*>(button.data());
          // A click out of sight lands on what covers the button; so does a screen reader's.
          if (command != nullptr && command->IsCovered()) return;
          button->click();
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    return QtActions()->keyBindingsForAction(action);
  }

 private:
  ButtonAccessible(QPushButton* button, QAccessible::Id qt) : AroundQt(button, qt) {}
  QPushButton* Button() const { return static_cast<QPushButton*>(object()); }
  // The windows' own command buttons, which something may cover; null for Qt's plain ones.
  const CommandButton* Command() const { return qobject_cast<const CommandButton*>(object()); }
  QAccessibleActionInterface* QtActions() const { return Qt()->actionInterface(); }
};

// Qt's own list, its lines, their selection and its events, with an action that opens the
// highlighted folder: a screen reader otherwise has only Enter and a double click, and on a
// desktop without a keyboard neither.
class DirectoryListAccessible final : public AroundQt, public QAccessibleActionInterface {
 public:
  static QAccessibleInterface* Around(DirectoryList* list) {
    const QAccessible::Id qt = QtInterfaceOf(list);
    return qt == 0 ? nullptr : new DirectoryListAccessible(list, qt);
  }

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return AroundQt::interface_cast(type);
  }

  QStringList actionNames() const override { return {OpenAction()}; }
  QString localizedActionDescription(const QString& action) const override {
    if (action == OpenAction()) return QStringLiteral("Opens the highlighted folder");
    return QAccessibleActionInterface::localizedActionDescription(action);
  }
  void doAction(const QString& action) override {
    if (action != OpenAction() || List() == nullptr || !List()->isEnabled()) return;
    // From the event loop, as Enter comes: a folder that cannot be read answers in a message box.
    QMetaObject::invokeMethod(
        List(),
        [list = QPointer<DirectoryList>(List())] {
          if (list && !InputBlocked(*list)) list->OpenHighlighted();
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == OpenAction()) return {QStringLiteral("Return")};
    return {};
  }

  static QString OpenAction() { return QStringLiteral("Open"); }

 private:
  DirectoryListAccessible(DirectoryList* list, QAccessible::Id qt) : AroundQt(list, qt) {}
  DirectoryList* List() const { return static_cast<DirectoryList*>(object()); }
};

QAccessibleInterface* FormsAccessible(const QString& /*class_name*/, QObject* object) {
  if (auto* button = qobject_cast<QPushButton*>(object)) return ButtonAccessible::Around(button);
  if (auto* list = qobject_cast<DirectoryList*>(object))
    return DirectoryListAccessible::Around(list);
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
