#include "forms/uniform_lines.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QListWidget>
#include <QStyledItemDelegate>
#include <functional>

namespace forms {
namespace {

QStyleOptionViewItem OptionsOf(const QListWidget& list) {
  QStyleOptionViewItem option;
  option.initFrom(&list);
  option.font = list.font();
  option.fontMetrics = list.fontMetrics();
  return option;
}

QSize HintOf(const QListWidget& list, int row) {
  return list.itemDelegate()->sizeHint(OptionsOf(list), list.model()->index(row, 0));
}

// Every change to the texts, whatever kind, leaves every line one line high and as wide as the
// widest text then listed, margins included; a line that no longer is the widest gives its width
// up.
TEST(UniformLinesTest, EveryLineIsOneLineHighAndAsWideAsTheWidestText) {
  QListWidget list;
  list.resize(200, 300);
  new UniformLines(&list);
  ASSERT_TRUE(list.uniformItemSizes());
  const QString widest_ever = QStringLiteral("a much longer line than the others, by far");

  // What an ordinary delegate gives a one-line text besides the text's own width and height.
  list.addItem(QStringLiteral("a"));
  const QStyledItemDelegate plain;
  const QSize plain_a = plain.sizeHint(OptionsOf(list), list.model()->index(0, 0));
  const int margins = plain_a.width() - list.fontMetrics().horizontalAdvance(QStringLiteral("a"));
  list.clear();

  const struct {
    const char* change;
    std::function<void(QListWidget&)> make;
    QString widest;
  } steps[] = {
      {"lines added",
       [](QListWidget& l) {
         l.addItems({QStringLiteral("a"), QStringLiteral("bb")});
       },
       QStringLiteral("bb")},
      {"a wider line added", [&](QListWidget& l) { l.addItem(widest_ever); }, widest_ever},
      {"the widest line removed", [](QListWidget& l) { delete l.takeItem(2); },
       QStringLiteral("bb")},
      {"a text changed",
       [](QListWidget& l) { l.item(0)->setText(QStringLiteral("the first line, now widest")); },
       QStringLiteral("the first line, now widest")},
      {"the list cleared and filled anew",
       [](QListWidget& l) {
         l.clear();
         l.addItems({QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")});
       },
       QStringLiteral("x")},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.change);
    step.make(list);
    ASSERT_GT(list.count(), 0);
    const int expected = margins + list.fontMetrics().horizontalAdvance(step.widest);
    for (int row = 0; row < list.count(); ++row) {
      SCOPED_TRACE(list.item(row)->text().toStdString());
      const QSize hint = HintOf(list, row);
      EXPECT_EQ(hint.height(), plain_a.height());
      // The width is the sum of the characters' advances, which kerning and the rounding of each
      // advance make differ from the laid out text's by a pixel in a few characters.
      EXPECT_NEAR(hint.width(), expected, 2.0 + static_cast<double>(step.widest.size()) / 8);
    }
  }
}

}  // namespace
}  // namespace forms
