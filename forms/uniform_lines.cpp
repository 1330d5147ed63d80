/*
 * Gives the lines of a list one common size, so that the view need not ask for each. Signals from
 * the model keep the widest text's width current, and sizeHint adds it to the style's margins,
 * taken once from a one-line text.
 */
#include "forms/uniform_lines.h"

#include <QFontMetrics>
#include <algorithm>

namespace forms {

UniformLines::UniformLines(QListWidget* list)
    : QStyledItemDelegate(list), list_(list), model_(list->model()) {
  list->setUniformItemSizes(true);
  list->setItemDelegate(this);
  const QAbstractItemModel* model = model_;
  connect(model, &QAbstractItemModel::rowsInserted, this,
          [this](const QModelIndex&, int first, int last) { Measure(first, last); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] { MeasureAll(); });
  connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { MeasureAll(); });
  connect(model, &QAbstractItemModel::dataChanged, this, [this] { MeasureAll(); });
}

QSize UniformLines::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!line_.isValid()) {
    // The style's margins and the height of one line, from the first one-line text asked for.
    const QString text = index.data().toString();
    const QSize size = QStyledItemDelegate::sizeHint(option, index);
    if (text.contains(u'\n')) return size.expandedTo(QSize(widest_, 0));
    // A hint 46 wide for a text of 40 leaves 6 for the margins; with a widest text of 90 the lines
    // become 96 wide.
    line_ = QSize(size.width() - Width(text), size.height());
  }
  return {line_.width() + widest_, line_.height()};
}

int UniformLines::Width(const QString& text) const {
  const QFontMetrics metrics = list_->fontMetrics();
  int width = 0;
  for (const QChar c : text) width += metrics.horizontalAdvance(c);
  return width;
}

void UniformLines::Measure(int first, int last) {
  for (int row = first; row <= last; ++row) {
    widest_ = std::max(widest_, Width(model_->index(row, 0).data().toString()));
  }
}

// The widest text may be among those removed or changed, and Measure alone never lowers the
// maximum. An empty model leaves 0.
void UniformLines::MeasureAll() {
  widest_ = 0;
  line_ = QSize();
  Measure(0, model_->rowCount() - 1);
}

}  // namespace forms
