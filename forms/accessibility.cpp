#include "forms/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>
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
      // A click out of sight lands on what covers the button; so does a screen reader's.
      if (Button()->isEnabled() && !Button()->IsCovered()) {
        Button()->animateClick();  // as a key press would, not inside it
      }
      return;
    }
    QAccessibleWidget::doAction(action);
  }

 private:
  CommandButton* Button() const { return static_cast<CommandButton*>(object()); }
};

// Qt's own list, its lines, their selection and its events, with an action that opens the
// highlighted folder: a screen reader otherwise has only Enter and a double click, and on a
// desktop without a keyboard neither.
class DirectoryListAccessible final : public QAccessibleInterface,
                                      public QAccessibleActionInterface {
 public:
  static QAccessibleInterface* Around(DirectoryList* list) {
    static bool asking_qt = false;  // Qt's own is asked for through the factories, this one too
    if (asking_qt) return nullptr;
    asking_qt = true;
    QAccessibleInterface* qt_list = QAccessible::queryAccessibleInterface(list);
    asking_qt = false;
    if (qt_list == nullptr) return nullptr;
    // Qt's cache then maps the list to this one and leaves its own in place when the list goes:
    // it is ours to delete.
    QObject::connect(list, &QObject::destroyed, [id = QAccessible::uniqueId(qt_list)] {
      if (QAccessible::accessibleInterface(id) != nullptr)
        QAccessible::deleteAccessibleInterface(id);
    });
    return new DirectoryListAccessible(list, QAccessible::uniqueId(qt_list));
  }

  bool isValid() const override { return list_ != nullptr && QtList() != nullptr; }
  QObject* object() const override { return list_; }
  QWindow* window() const override { return QtList()->window(); }
  QList<QPair<QAccessibleInterface*, QAccessible::Relation>> relations(
      QAccessible::Relation match) const override {
    return QtList()->relations(match);
  }
  QAccessibleInterface* focusChild() const override { return QtList()->focusChild(); }
  QAccessibleInterface* childAt(int x, int y) const override { return QtList()->childAt(x, y); }
  QAccessibleInterface* parent() const override { return QtList()->parent(); }
  QAccessibleInterface* child(int index) const override { return QtList()->child(index); }
  int childCount() const override { return QtList()->childCount(); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return QtList()->indexOfChild(child);
  }
  QString text(QAccessible::Text kind) const override { return QtList()->text(kind); }
  void setText(QAccessible::Text kind, const QString& text) override {
    QtList()->setText(kind, text);
  }
  QRect rect() const override { return QtList()->rect(); }
  QAccessible::Role role() const override { return QtList()->role(); }
  QAccessible::State state() const override { return QtList()->state(); }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QtList()->interface_cast(type);
  }

  QStringList actionNames() const override { return {OpenAction()}; }
  QString localizedActionDescription(const QString& action) const override {
    if (action == OpenAction()) return QStringLiteral("Opens the highlighted folder");
    return QAccessibleActionInterface::localizedActionDescription(action);
  }
  void doAction(const QString& action) override {
    if (action != OpenAction() || list_ == nullptr || !list_->isEnabled()) return;
    // From the event loop, as Enter comes: a folder that cannot be read answers in a message box.
    QMetaObject::invokeMethod(
        list_.data(),
        [list = list_] {
          if (list) list->OpenHighlighted();
        },
        Qt::QueuedConnection);
  }
  QStringList keyBindingsForAction(const QString& action) const override {
    if (action == OpenAction()) return {QStringLiteral("Return")};
    return {};
  }

  static QString OpenAction() { return QStringLiteral("Open"); }

 private:
  DirectoryListAccessible(DirectoryList* list, QAccessible::Id qt_list)
      : list_(list), qt_list_(qt_list) {}
  QAccessibleInterface* QtList() const { return QAccessible::accessibleInterface(qt_list_); }

  QPointer<DirectoryList> list_;
  QAccessible::Id qt_list_;
};

QAccessibleInterface* FormsAccessible(const QString& /*class_name*/, QObject* object) {
  if (auto* button = qobject_cast<CommandButton*>(object))
    return new CommandButtonAccessible(button);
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
