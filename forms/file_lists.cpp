#include "forms/file_lists.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "forms/controls.h"
#include "forms/volumes.h"
#include "internal.h"

namespace forms {
namespace {

constexpr int kPathRole = Qt::UserRole;       // a line's folder, or a file's own name
constexpr int kDepthRole = Qt::UserRole + 1;  // how far a folder line is indented
constexpr int kIndentPixels = 12;

// Indents each line of the directory list by its depth, so the open folder stands under its
// ancestors and its subfolders under it.
class FolderIndent final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem shifted(option);
    shifted.rect.adjust(Indent(index), 0, 0, 0);
    QStyledItemDelegate::paint(painter, shifted, index);
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    return QStyledItemDelegate::sizeHint(option, index) + QSize(Indent(index), 0);
  }

 private:
  static int Indent(const QModelIndex& index) {
    return index.data(kDepthRole).toInt() * kIndentPixels;
  }
};

QListWidgetItem* Line(const QString& text, const QString& data, int depth) {
  auto* line = new QListWidgetItem(DisplayText(text));
  line->setData(kPathRole, data);
  line->setData(kDepthRole, depth);
  return line;
}

}  // namespace

NotReady::NotReady(const QString& path)
    : std::runtime_error("not ready: " + path.toStdString()), path_(path) {}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  Fill(VolumeOf(QDir::currentPath()));
  connect(this, &QComboBox::currentIndexChanged, this, &DriveList::Change);
}

QString DriveList::Drive() const {
  return currentData().toString();
}

void DriveList::SetDrive(const QString& path) {
  const QString root = VolumeOf(path);
  if (root.isEmpty()) return;
  if (findData(root) < 0) Fill(Drive());  // mounted since the list was filled
  const int line = findData(root);
  if (line >= 0) setCurrentIndex(line);  // Change comes only from a different line
}

void DriveList::showPopup() {
  Fill(Drive());
  // The open list is a window of its own, whose lines Qt draws in the desktop's colours (a
  // menu's) wherever no colour is set on the list itself; it takes those of its window.
  view()->setPalette(window()->palette());
  QComboBox::showPopup();
}

void DriveList::Fill(const QString& chosen_root) {
  const QSignalBlocker quiet(this);
  clear();
  for (const Volume& volume : Volumes().Volumes()) {
    addItem(DisplayText(volume.root + QStringLiteral("  [") + volume.name + u']'), volume.root);
  }
  // A chosen volume that has gone keeps its line, so the choice does not change under the user.
  if (!chosen_root.isEmpty() && findData(chosen_root) < 0) {
    addItem(DisplayText(chosen_root), chosen_root);
  }
  const int chosen = findData(chosen_root);
  setCurrentIndex(chosen >= 0 ? chosen : 0);
}

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new FolderIndent(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  for (const QString& start : {QDir::currentPath(), SystemDrive()}) {
    try {
      SetPath(start);
      return;
    } catch (const NotReady&) {
      // The next place to start from.
    }
  }
}

QString DirectoryList::Path() const {
  return path_;
}

void DirectoryList::SetPath(const QString& folder) {
  const QString target = internal::FolderPath(folder);
  const QString volume = VolumeOf(target);
  if (!volume.isEmpty() && !Volumes().IsReady(volume)) throw NotReady(target);
  if (!internal::CanList(target)) throw NotReady(target);

  clear();
  const QString top = volume.isEmpty() ? QStringLiteral("/") : volume;
  addItem(Line(top, top, 0));
  QListWidgetItem* open = item(0);
  QString ancestor = top;
  int depth = 0;
  for (const QString& name : target.mid(top.size()).split(u'/', Qt::SkipEmptyParts)) {
    ancestor = JoinPath(ancestor, name);
    open = Line(name, ancestor, ++depth);
    addItem(open);
  }
  const QStringList subfolders =
      QDir(target).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : subfolders) addItem(Line(name, JoinPath(target, name), depth + 1));
  setCurrentItem(open);

  RememberFolder(target);
  const bool changed = target != path_;
  path_ = target;
  if (changed) emit Change();
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    // The highlighted line, which a screen reader can choose without moving the caret.
    const QList<QListWidgetItem*> highlighted = selectedItems();
    const QListWidgetItem* line = highlighted.isEmpty() ? currentItem() : highlighted.front();
    if (line != nullptr) Open(line);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirectoryList::mouseDoubleClickEvent(QMouseEvent* event) {
  const QListWidgetItem* line = itemAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && line != nullptr) {
    // Handled here rather than through the base class, which would go on using the line that
    // opening the folder has just deleted.
    Open(line);
    event->accept();
    return;
  }
  QListWidget::mouseDoubleClickEvent(event);
}

void DirectoryList::Open(const QListWidgetItem* line) {
  const QString folder = line->data(kPathRole).toString();
  try {
    SetPath(folder);
  } catch (const NotReady&) {
    QApplication::beep();  // the list stays on the folder it showed
  }
}

FileList::FileList(QWidget* parent, const QString& pattern)
    : QListWidget(parent), pattern_(pattern) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  SetPath(QDir::currentPath());
}

void FileList::SetPath(const QString& folder) {
  path_ = folder;
  clear();
  // Without QDir::Hidden dot files stay out, and without QDir::CaseSensitive the name filters
  // ignore case.
  const QStringList names = QDir(folder).entryList(pattern_.split(u';', Qt::SkipEmptyParts),
                                                   QDir::Files, QDir::Name | QDir::IgnoreCase);
  for (const QString& name : names) addItem(Line(name, name, 0));
  setCurrentItem(nullptr);
}

void FileList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
      if (QListWidgetItem* caret = currentItem(); caret != nullptr && selectedItems().isEmpty()) {
        caret->setSelected(true);
        event->accept();
        return;
      }
      break;
    default:
      break;
  }
  QListWidget::keyPressEvent(event);
}

QString FileList::FileName() const {
  const QList<QListWidgetItem*> selected = selectedItems();
  return selected.isEmpty() ? QString() : selected.front()->data(kPathRole).toString();
}

void FileList::Choose(const QString& name) {
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(kPathRole).toString() == name) {
      setCurrentRow(row);
      return;
    }
  }
  if (name.isEmpty() || !QFileInfo(QDir(path_).filePath(name)).isFile()) return;
  addItem(Line(name, name, 0));
  setCurrentItem(item(count() - 1));
}

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.endsWith(u'/') || folder.endsWith(QDir::separator())) return folder + name;
  return folder + u'/' + name;
}

}  // namespace forms
