#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QString>
#include <stdexcept>

namespace forms {

// A drive or folder that cannot be read, and why, as the system tells it.
class NotReady : public std::runtime_error {
 public:
  NotReady(const QString& path, const QString& reason);
  QString path() const { return path_; }
  QString reason() const { return reason_; }

 private:
  QString path_;
  QString reason_;
};

// The drive list: one line per volume. Choosing a line, by the user or by SetDrive, emits Change.
class DriveList : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveList(QWidget* parent);

  QString Drive() const;  // the chosen volume's root
  // Chooses the volume holding `path`; emits Change when that is another volume.
  void SetDrive(const QString& path);

  void showPopup() override;  // offers the volumes mounted since

 signals:
  void Change();

 private:
  void Fill(const QString& chosen_root);
};

// The directory list: the open folder's ancestors, the open folder and its subfolders. A double
// click, Enter or a screen reader's "Open" action opens a folder; a single click only highlights
// it. A folder that cannot be
// opened says so in a message box naming it and why, and the list stays on its open folder.
// Names are shown on one line as ShownName writes them; Path() keeps their bytes.
// It opens no folder of its own: its window gives it the one to start in.
class DirectoryList : public QListWidget {
  Q_OBJECT

 public:
  explicit DirectoryList(QWidget* parent);

  QString Path() const;  // the open folder: a volume root ends in '/', other folders do not
  // Opens a folder and emits Change when it differs from the open one. Throws NotReady when it
  // cannot be read; the list then stays as it was.
  void SetPath(const QString& folder);
  // Opens the highlighted folder as Enter does, which a screen reader can highlight without
  // moving the caret; with no line highlighted, the one under the caret.
  void OpenHighlighted();

 signals:
  void Change();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void Open(const QListWidgetItem* line);

  QString path_;
  int open_row_ = -1;
};

// The file list: the ordinary files of one folder whose names match a pattern, case-insensitively
// (so "*.crd" lists ADDRESS.CRD); hidden files are not listed. It lists no folder until given one.
class FileList : public QListWidget {
  Q_OBJECT

 public:
  explicit FileList(QWidget* parent, const QString& pattern);

  QString Path() const { return path_; }
  void SetPath(const QString& folder);  // lists that folder's files; no file selected
  QString FileName() const;             // the selected name without folder, or empty
  // Selects the line of `name`. An ordinary file of that name that the pattern or its being
  // hidden leaves out gets a line of its own first, since it was chosen by name elsewhere.
  void Choose(const QString& name);

 protected:
  // As in the list boxes users know: with nothing selected, an arrow key selects the line under
  // the caret instead of moving past it, so Down on a list of one file selects that file.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QString path_;
  QStringList patterns_;
};

// Joins a folder and a name: a folder that already ends in a separator takes the name directly.
QString JoinPath(const QString& folder, const QString& name);

}  // namespace forms
