#pragma once

#include <QListWidget>
#include <QSize>
#include <QString>
#include <QStyledItemDelegate>

namespace forms {

// Lays every line of a list out alike: one line high, as wide as the widest text listed, so that
// a long line still scrolls into view. With thousands of lines, measuring every one again each
// time one is added (as a list does whose lines may differ in size) costs more than the work
// that adds them. A text's width is taken as the sum of its characters' advances, which the font
// keeps at hand, rather than from a layout of the whole text: the same but for kerning, which
// draws a pair a pixel closer at most.
//
// Installs itself on `list` and is owned by it; the list's items are its texts.
class UniformLines final : public QStyledItemDelegate {
 public:
  explicit UniformLines(QListWidget* list);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int Width(const QString& text) const;
  void Measure(int first, int last);
  void MeasureAll();

  QListWidget* list_;
  // The lines are read from the model, not the list: the list's destructor has run when its
  // model, a child it deletes, clears itself.
  const QAbstractItemModel* model_;
  int widest_ = 0;
  mutable QSize line_;  // the width of the margins, the height of a line
};

}  // namespace forms
