#include "forms/file_lists.h"

#include <dirent.h>
#include <sys/stat.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <system_error>

#include "forms/controls.h"
#include "forms/file_names.h"
#include "forms/message_box.h"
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

// A line shows its name on one line, escaped where it must be; its data keeps the name itself.
QListWidgetItem* Line(const QString& name, const QString& data, int depth) {
  auto* line = new QListWidgetItem(ShownName(name));
  line->setData(kPathRole, data);
  line->setData(kDepthRole, depth);
  return line;
}

enum class EntryKind { kFolder, kFile };

// A pattern of '*' and '?' matched against a whole name, ignoring case.
bool MatchesWildcard(QStringView name, QStringView pattern) {
  qsizetype n = 0;
  qsizetype p = 0;
  qsizetype star = -1;
  qsizetype star_name = 0;
  while (n < name.size()) {
    if (p < pattern.size() &&
        (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
      ++n, ++p;
    } else if (p < pattern.size() && pattern[p] == u'*') {
      star = p++;
      star_name = n;
    } else if (star >= 0) {
      p = star + 1;
      n = ++star_name;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == u'*') ++p;
  return p == pattern.size();
}

bool MatchesAny(const QString& name, const QStringList& patterns) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const QString& pattern) { return MatchesWildcard(name, pattern); });
}

// The folder's entries of one kind, hidden ones left out, ordered by name ignoring case. Read
// from the file system's bytes, since Qt's own listing leaves out names that are not UTF-8.
// Throws NotReady with the reason when the folder cannot be read.
QStringList ReadFolder(const QString& folder, EntryKind kind, const QStringList& patterns = {}) {
  const std::unique_ptr<DIR, int (*)(DIR*)> entries(::opendir(NameToBytes(folder).c_str()),
                                                    &::closedir);
  if (!entries) {
    throw NotReady(folder, QString::fromStdString(std::generic_category().message(errno)));
  }
  const int folder_descriptor = ::dirfd(entries.get());
  const unsigned char wanted = kind == EntryKind::kFolder ? DT_DIR : DT_REG;
  QStringList names;
  while (const dirent* entry = ::readdir(entries.get())) {
    if (entry->d_name[0] == '.') continue;  // hidden, and the folder and its parent
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {  // a link counts as what it leads to
      struct stat status {};
      if (::fstatat(folder_descriptor, entry->d_name, &status, 0) != 0) continue;
      type = S_ISDIR(status.st_mode) ? DT_DIR : S_ISREG(status.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type != wanted) continue;
    QString name = NameFromBytes(entry->d_name);
    if (patterns.isEmpty() || MatchesAny(name, patterns)) names.append(std::move(name));
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    const int order = a.compare(b, Qt::CaseInsensitive);
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

}  // namespace

NotReady::NotReady(const QString& path, const QString& reason)
    : std::runtime_error("not ready: " + NameToBytes(path)), path_(path), reason_(reason) {}

DriveList::DriveList(QWidget* parent) : QComboBox(parent) {
  setEditable(false);
  Fill(VolumeOf(CurrentFolder()));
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
    addItem(ShownName(volume.root) + QStringLiteral("  [") + ShownName(volume.name) + u']',
            volume.root);
  }
  // A chosen volume that has gone keeps its line, so the choice does not change under the user.
  if (!chosen_root.isEmpty() && findData(chosen_root) < 0) {
    addItem(ShownName(chosen_root), chosen_root);
  }
  const int chosen = findData(chosen_root);
  setCurrentIndex(chosen >= 0 ? chosen : 0);
}

DirectoryList::DirectoryList(QWidget* parent) : QListWidget(parent) {
  setItemDelegate(new FolderIndent(this));
  setSelectionMode(QAbstractItemView::SingleSelection);
}

QString DirectoryList::Path() const {
  return path_;
}

void DirectoryList::SetPath(const QString& folder) {
  const QString target = internal::FolderPath(folder);
  const QString volume = VolumeOf(target);
  if (!volume.isEmpty() && !Volumes().IsReady(volume)) {
    throw NotReady(target, QStringLiteral("Drive not ready"));
  }
  const QStringList subfolders = ReadFolder(target, EntryKind::kFolder);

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
  for (const QString& name : subfolders) addItem(Line(name, JoinPath(target, name), depth + 1));
  open_row_ = row(open);
  setCurrentItem(open);

  RememberFolder(target);
  const bool changed = target != path_;
  path_ = target;
  if (changed) emit Change();
}

void DirectoryList::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    OpenHighlighted();
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void DirectoryList::OpenHighlighted() {
  const QList<QListWidgetItem*> highlighted = selectedItems();
  const QListWidgetItem* line = highlighted.isEmpty() ? currentItem() : highlighted.front();
  if (line != nullptr) Open(line);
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
  } catch (const NotReady& error) {
    // The list stays on the folder it shows, highlighted as open, so that what the window then
    // does with "the folder" is done with the one on screen.
    setCurrentRow(open_row_);
    MsgBox(ShownName(error.path()) + QStringLiteral(": ") + error.reason(), msgbox::kInformation,
           QStringLiteral("Pandrel"));
  }
}

FileList::FileList(QWidget* parent, const QString& pattern)
    : QListWidget(parent), patterns_(pattern.split(u';', Qt::SkipEmptyParts)) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Its window gives it a folder: listing one here would list the start folder twice.
}

void FileList::SetPath(const QString& folder) {
  path_ = folder;
  QStringList names;
  try {
    names = ReadFolder(folder, EntryKind::kFile, patterns_);
  } catch (const NotReady&) {
    // A folder the directory list could open and that has gone since shows no files.
  }
  clear();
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
  std::error_code error;
  if (name.isEmpty() ||
      !std::filesystem::is_regular_file(NativePath(JoinPath(path_, name)), error)) {
    return;
  }
  addItem(Line(name, name, 0));
  setCurrentItem(item(count() - 1));
}

QString JoinPath(const QString& folder, const QString& name) {
  if (folder.endsWith(u'/')) return folder + name;
  return folder + u'/' + name;
}

}  // namespace forms
