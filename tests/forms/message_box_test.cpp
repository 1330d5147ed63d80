/*
 * Checks MsgBox along two paths: through a scripted service that records boxes and hands back
 * prepared answers, and through the real QMessageBox. ScopedMessageBoxService puts the scripted
 * service in place for the length of a scope. The real box holds its caller in a modal event loop,
 * so those tests start a repeating timer first. Its callback runs inside that loop, finds the
 * active box, reads it and sends a key or a click, which lets MsgBox return. What the callback
 * noted can therefore be checked right after the call.
 */
#include "forms/message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <functional>

#include "printers.h"
#include "scripted_message_boxes.h"

namespace forms {
namespace {

TEST(ScriptedMessageBoxesTest, RecordEveryBoxAndAnswerFromTheScript) {
  ScriptedMessageBoxes boxes;
  const ScopedMessageBoxService scoped(boxes);
  // Answers are handed out in the order they were queued: the first box takes kRetry, which leaves
  // one, and the second takes kNo.
  boxes.Answer(msgbox::kRetry);
  boxes.Answer(msgbox::kNo);
  EXPECT_EQ(MsgBox(QStringLiteral("Drive not ready"), 69, QStringLiteral("Pandrel")),
            msgbox::kRetry);
  EXPECT_EQ(boxes.unanswered(), 1u);
  EXPECT_EQ(MsgBox(QStringLiteral("Is the follwing text a valid record"), 35, QStringLiteral("6")),
            msgbox::kNo);
  // Past the script: Cancel, or OK where that is the only button.
  EXPECT_EQ(MsgBox(QStringLiteral("again"), 69, QStringLiteral("Pandrel")), msgbox::kCancel);
  EXPECT_EQ(MsgBox(QStringLiteral("File already exists"), 64, QStringLiteral("Pandrel")),
            msgbox::kOk);

  ASSERT_EQ(boxes.shown().size(), 4u);
  EXPECT_EQ(boxes.shown()[0].text, "Drive not ready");
  EXPECT_EQ(boxes.shown()[0].style, 69);
  EXPECT_EQ(boxes.shown()[0].title, "Pandrel");
  EXPECT_EQ(boxes.shown()[1].title, "6");
  EXPECT_EQ(boxes.shown()[3].text, "File already exists");
  EXPECT_EQ(boxes.unanswered(), 0u);
}

TEST(ScriptedMessageBoxesTest, AnInnerScriptGivesWayToTheOuterOneWhenItEnds) {
  ScriptedMessageBoxes outer;
  const ScopedMessageBoxService outer_scope(outer);
  {
    ScriptedMessageBoxes inner;
    // Declared after its script, so it is destroyed first and the outer service is back before
    // inner goes away.
    const ScopedMessageBoxService inner_scope(inner);
    MsgBox(QStringLiteral("inner"), 0, QString());
    EXPECT_EQ(inner.shown().size(), 1u);
  }
  MsgBox(QStringLiteral("outer"), 0, QString());
  // A count of one also shows that the inner box did not reach the outer script.
  ASSERT_EQ(outer.shown().size(), 1u);
  EXPECT_EQ(outer.shown()[0].text, "outer");
}

// What the real box showed, read while it was open.
struct SeenBox {
  bool found = false;
  QString text;
  QString title;
  Qt::TextFormat format = Qt::AutoText;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons;
  QMessageBox::StandardButton default_button = QMessageBox::NoButton;
};

// Waits for the next message box, notes what it shows and then answers it with `answer`.
void AnswerNextBox(SeenBox& seen, std::function<void(QMessageBox&)> answer) {
  // Must be set up before MsgBox is called, since that call returns only once the box is answered.
  // The callback holds seen by reference, so seen has to live until then.
  auto* poll = new QTimer(QCoreApplication::instance());
  QObject::connect(poll, &QTimer::timeout, [poll, &seen, answer = std::move(answer)] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // The box may not be up yet at this tick; the timer keeps running and looks again 5 ms later.
    if (box == nullptr || !box->isVisible()) return;
    // Stopped before answering, so that no later tick answers a second box. Deletion is deferred
    // because this callback belongs to the timer and is still running.
    poll->stop();
    poll->deleteLater();
    seen.found = true;
    seen.text = box->text();
    // Read from the native window, because windowTitle() gives back the title as it was set, while
    // Qt treats "[*]" as its mark for unsaved changes and may alter it on the way to the window.
    seen.title = box->windowHandle() != nullptr ? box->windowHandle()->title() : QString();
    // The object name is the one Qt gives the label. If it is not found, the format stays AutoText
    // and a check for PlainText fails.
    const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    seen.format = label != nullptr ? label->textFormat() : Qt::AutoText;
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.default_button = box->standardButton(box->defaultButton());
    // Comes last, since answering closes the box and its contents must be noted before that.
    answer(*box);
  });
  poll->start(5);
}

std::function<void(QMessageBox&)> Press(Qt::Key key) {
  return [key](QMessageBox& box) { QTest::keyClick(&box, key); };
}

std::function<void(QMessageBox&)> Click(QMessageBox::StandardButton button) {
  return [button](QMessageBox& box) { box.button(button)->click(); };
}

TEST(MessageBoxTest, TheStyleGivesIconButtonsDefaultAndEscape) {
  struct Row {
    int style;
    QMessageBox::Icon icon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton first;
    int on_enter;
    int on_escape;
    QMessageBox::StandardButton clicked;
    int on_click;
  };
  // A style adds an icon to a set of buttons: 64 + 5 is the information icon with Retry and
  // Cancel, and 35 is 32 + 3, the question icon with Yes, No and Cancel. With OK alone, Escape
  // also answers kOk.
  const Row rows[] = {
      {64, QMessageBox::Information, QMessageBox::Ok, QMessageBox::Ok, msgbox::kOk, msgbox::kOk,
       QMessageBox::Ok, msgbox::kOk},
      {64 + 5, QMessageBox::Information, QMessageBox::Retry | QMessageBox::Cancel,
       QMessageBox::Retry, msgbox::kRetry, msgbox::kCancel, QMessageBox::Cancel, msgbox::kCancel},
      {35, QMessageBox::Question, QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel,
       QMessageBox::Yes, msgbox::kYes, msgbox::kCancel, QMessageBox::No, msgbox::kNo},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.style);
    struct Way {
      std::function<void(QMessageBox&)> answer;
      int expected;
    };
    // A box takes one answer, so each style is opened three times. For 35, Return gives kYes,
    // Escape gives kCancel and a click on No gives kNo.
    const Way ways[] = {{Press(Qt::Key_Return), row.on_enter},
                        {Press(Qt::Key_Escape), row.on_escape},
                        {Click(row.clicked), row.on_click}};
    for (const Way& way : ways) {
      SeenBox seen;
      AnswerNextBox(seen, way.answer);
      const int answer = MsgBox(QStringLiteral("text"), row.style, QStringLiteral("Pandrel"));
      ASSERT_TRUE(seen.found);
      EXPECT_EQ(answer, way.expected);
      EXPECT_EQ(seen.icon, row.icon);
      EXPECT_EQ(seen.buttons, row.buttons);
      EXPECT_EQ(seen.default_button, row.first);
    }
  }
}

TEST(MessageBoxTest, TextAndTitleAreShownAsPlainText) {
  SeenBox seen;
  AnswerNextBox(seen, Press(Qt::Key_Return));
  // Automatic detection would take the tags for rich text and hide them. The lone carriage return
  // has to arrive as a line feed.
  MsgBox(QStringLiteral("<b>Not</b> a Windows 3.1\rcardfile"), 64,
         QStringLiteral("Pandrel [*] Import"));
  ASSERT_TRUE(seen.found);
  EXPECT_EQ(seen.format, Qt::PlainText);
  EXPECT_EQ(seen.text, "<b>Not</b> a Windows 3.1\ncardfile");
  EXPECT_EQ(seen.title, "Pandrel [*] Import");
}

// A path longer than the box is wide wraps within it: every line of the label fits its width.
TEST(MessageBoxTest, ALongPathWrapsAndIsNeverCut) {
  const QString path =
      QStringLiteral("/home/user/") + QString(300, u'n') + QStringLiteral(".pandrel");
  struct Row {
    const char* situation;
    QString text;
  };
  // The unbroken run is tried both at the start of the text and behind ordinary words, where a
  // break before the path alone would not be enough.
  const Row rows[] = {{"the path alone", path + QStringLiteral(": File exists")},
                      {"after words", QStringLiteral("Could not save ") + path}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.situation);
    // Stays false if the label is never found, so a box that could not be measured fails the test.
    bool fits = false;
    QString shown;
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [&, poll] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr || !box->isVisible()) return;
      poll->stop();
      poll->deleteLater();
      const auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
      if (label != nullptr) {
        shown = label->text();
        const int width = label->contentsRect().width();
        // Repeats the label's layout with its own font and width. WordWrap breaks only where the
        // text allows it, so a run without such places yields a line wider than the label.
        QTextLayout layout(shown, label->font());
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        fits = true;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
          line.setLineWidth(width);
          if (line.naturalTextWidth() > width) fits = false;
        }
        layout.endLayout();
        // Wrapped lines must also fit in height, or the last ones would be cut off; the extra
        // pixel allows for rounding.
        fits = fits && layout.boundingRect().height() <= label->contentsRect().height() + 1;
      }
      QTest::keyClick(box, Qt::Key_Return);
    });
    poll->start(5);
    MsgBox(row.text, msgbox::kInformation, QStringLiteral("Pandrel"));
    EXPECT_TRUE(fits);
    // Zero-width spaces give the path places to break without being seen. They are taken out so
    // that the rest can be compared with the text passed in.
    shown.remove(QChar(0x200B));
    EXPECT_EQ(shown, row.text) << "nothing of the text is lost";
  }
}

}  // namespace
}  // namespace forms
