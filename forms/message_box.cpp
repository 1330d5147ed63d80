#include "forms/message_box.h"

#include <QApplication>
#include <QGridLayout>
#include <QList>
#include <QMessageBox>
#include <QScreen>
#include <QSpacerItem>
#include <algorithm>

#include "forms/controls.h"
#include "internal.h"

namespace forms {
namespace {

// The style value's fields: buttons in the low bits (msgbox::kButtonsMask), then the icon, then
// the default button.
constexpr int kIconMask = 0x70;
constexpr int kDefaultMask = 0x300;
constexpr int kDefaultShift = 8;

QList<QMessageBox::StandardButton> ButtonsOf(int style) {
  switch (style & msgbox::kButtonsMask) {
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

// A window manager sets the title in a bold font of about the application's size, between the
// window's icon and its buttons. A box narrower than that has its title cut ("Pandrel Manual
// Import: by…"), which Qt's own allowance for the title does not prevent.
int TitleBarWidth(const QString& title) {
  QFont bold = QApplication::font();
  bold.setBold(true);
  const QFontMetrics metrics(bold);
  constexpr int kTitleBarButtons = 4;  // the icon, minimise, maximise, close
  constexpr int kButtonPadding = 8;
  constexpr int kFrames = 24;  // the frame's edges and the title's margins
  return metrics.horizontalAdvance(title) + kTitleBarButtons * (metrics.height() + kButtonPadding) +
         kFrames;
}

// QMessageBox sizes itself to its layout's minimum whenever it is shown; a spacer as wide as the
// title bar needs, in the buttons' row, raises that minimum.
void WidenForTitle(QMessageBox& box, const QString& title) {
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  auto* buttons = box.findChild<QWidget*>(QStringLiteral("qt_msgbox_buttonbox"));
  const int index = grid != nullptr && buttons != nullptr ? grid->indexOf(buttons) : -1;
  if (index < 0) return;
  int row = 0;
  int column = 0;
  int row_span = 0;
  int column_span = 0;
  grid->getItemPosition(index, &row, &column, &row_span, &column_span);
  const QMargins margins = grid->contentsMargins();
  int width = TitleBarWidth(title) - margins.left() - margins.right();
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    width = std::min(width, screen->availableGeometry().width() * 9 / 10);
  }
  grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Fixed, QSizePolicy::Minimum), row, 0,
                row_span, grid->columnCount());
}

// QMessageBox wraps its text at spaces only, so a long path or any other long word runs past the
// box's edge and is cut. A zero-width space after each character of such a word lets it wrap
// anywhere instead; it shows as nothing.
QString WrappableText(const QString& text) {
  constexpr qsizetype kLongWord = 24;
  constexpr QChar kBreakOpportunity(0x200B);
  QString wrappable;
  wrappable.reserve(text.size());
  qsizetype word_start = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !text.at(i).isSpace()) continue;
    const QStringView word = QStringView(text).mid(word_start, i - word_start);
    if (word.size() > kLongWord) {
      for (const QChar c : word) {
        wrappable += c;
        if (!c.isHighSurrogate()) wrappable += kBreakOpportunity;
      }
    } else {
      wrappable += word;
    }
    if (i < text.size()) wrappable += text.at(i);
    word_start = i + 1;
  }
  return wrappable;
}

class SystemMessageBoxes final : public MessageBoxService {
 public:
  int Show(const QString& text, int style, const QString& title) override {
    QMessageBox box;
    box.setPalette(DesignedPalette());
    box.setTextFormat(Qt::PlainText);
    box.setIcon(IconOf(style));
    box.setWindowTitle(internal::LiteralWindowTitle(title));
    box.setText(WrappableText(DisplayText(text)));
    const QList<QMessageBox::StandardButton> buttons = ButtonsOf(style);
    for (const QMessageBox::StandardButton button : buttons) box.addButton(button);
    const qsizetype chosen_default = (style & kDefaultMask) >> kDefaultShift;
    box.setDefaultButton(buttons.at(std::min(chosen_default, buttons.size() - 1)));
    if (HasCancel(style)) {
      box.setEscapeButton(QMessageBox::Cancel);
    } else if (buttons.size() == 1) {
      box.setEscapeButton(buttons.front());
    }
    WidenForTitle(box, title);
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

}  // namespace forms
