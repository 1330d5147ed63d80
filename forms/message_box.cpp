#include "forms/message_box.h"

#include <QList>
#include <QMessageBox>

#include "forms/controls.h"
#include "internal.h"

namespace forms {
namespace {

// The style value's fields: buttons in the low bits, then the icon, then the default button.
constexpr int kButtonsMask = 0x7;
constexpr int kIconMask = 0x70;
constexpr int kDefaultMask = 0x300;
constexpr int kDefaultShift = 8;

QList<QMessageBox::StandardButton> ButtonsOf(int style) {
  switch (style & kButtonsMask) {
    case 1:
      return {QMessageBox::Ok, QMessageBox::Cancel};
    case 2:
      return {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::Ignore};
    case msgbox::kYesNoCancel:
      return {QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel};
    case 4:
      return {QMessageBox::Yes, QMessageBox::No};
    case msgbox::kRetryCancel:
      return {QMessageBox::Retry, QMessageBox::Cancel};
    default:
      return {QMessageBox::Ok};
  }
}

QMessageBox::Icon IconOf(int style) {
  switch (style & kIconMask) {
    case 16:
      return QMessageBox::Critical;
    case msgbox::kQuestion:
      return QMessageBox::Question;
    case 48:
      return QMessageBox::Warning;
    case msgbox::kInformation:
      return QMessageBox::Information;
    default:
      return QMessageBox::NoIcon;
  }
}

int CodeOf(QMessageBox::StandardButton button) {
  switch (button) {
    case QMessageBox::Ok:
      return msgbox::kOk;
    case QMessageBox::Cancel:
      return msgbox::kCancel;
    case QMessageBox::Abort:
      return 3;
    case QMessageBox::Retry:
      return msgbox::kRetry;
    case QMessageBox::Ignore:
      return 5;
    case QMessageBox::Yes:
      return msgbox::kYes;
    case QMessageBox::No:
      return msgbox::kNo;
    default:
      return msgbox::kCancel;
  }
}

bool HasCancel(int style) {
  return ButtonsOf(style).contains(QMessageBox::Cancel);
}

class SystemMessageBoxes final : public MessageBoxService {
 public:
  int Show(const QString& text, int style, const QString& title) override {
    QMessageBox box;
    box.setTextFormat(Qt::PlainText);
    box.setIcon(IconOf(style));
    box.setWindowTitle(internal::LiteralWindowTitle(title));
    box.setText(DisplayText(text));
    const QList<QMessageBox::StandardButton> buttons = ButtonsOf(style);
    for (const QMessageBox::StandardButton button : buttons) box.addButton(button);
    const qsizetype chosen_default = (style & kDefaultMask) >> kDefaultShift;
    box.setDefaultButton(buttons.at(std::min(chosen_default, buttons.size() - 1)));
    if (HasCancel(style)) {
      box.setEscapeButton(QMessageBox::Cancel);
    } else if (buttons.size() == 1) {
      box.setEscapeButton(buttons.front());
    }
    box.exec();
    QAbstractButton* const clicked = box.clickedButton();
    if (clicked == nullptr) return HasCancel(style) ? msgbox::kCancel : CodeOf(buttons.front());
    return CodeOf(box.standardButton(clicked));
  }
};

MessageBoxService*& Current() {
  static MessageBoxService* current = nullptr;
  return current;
}

}  // namespace

int MsgBox(const QString& text, int style, const QString& title) {
  if (MessageBoxService* replaced = Current()) return replaced->Show(text, style, title);
  SystemMessageBoxes system;
  return system.Show(text, style, title);
}

ScopedMessageBoxService::ScopedMessageBoxService(MessageBoxService& service)
    : previous_(Current()) {
  Current() = &service;
}

ScopedMessageBoxService::~ScopedMessageBoxService() {
  Current() = previous_;
}

int ScriptedMessageBoxes::Show(const QString& text, int style, const QString& title) {
  shown_.push_back({text, style, title});
  if (next_ < answers_.size()) return answers_[next_++];
  return (style & kButtonsMask) == msgbox::kOkOnly ? msgbox::kOk : msgbox::kCancel;
}

}  // namespace forms
