#pragma once

#include <QHash>
#include <QList>
#include <QString>

namespace forms {

// What the drive lists offer where there are no drive letters: the mounted volumes.
struct Volume {
  QString root;  // absolute path, ending in '/'
  QString name;  // the volume's label or device, for display
};

class VolumeService {
 public:
  virtual ~VolumeService() = default;
  // Real volumes only, no pseudo file systems; the volume of "/" first, as drive C.
  virtual QList<Volume> Volumes() const = 0;
  // False when the volume's root cannot be read: the drive is not ready.
  virtual bool IsReady(const QString& root) const = 0;
};

VolumeService& Volumes();

// The volumes of a mount table in the format of /proc/self/mounts: pseudo and memory file
// systems left out, each mount point once, "/" first and the others by path.
QList<Volume> VolumesFromMountTable(const QString& table);

// Replaces the volume service for as long as it lives.
class ScopedVolumeService {
 public:
  explicit ScopedVolumeService(VolumeService& service);
  ~ScopedVolumeService();
  ScopedVolumeService(const ScopedVolumeService&) = delete;
  ScopedVolumeService& operator=(const ScopedVolumeService&) = delete;

 private:
  VolumeService* previous_;
  QHash<QString, QString> previous_folders_;
  QString previous_directory_seen_;
};

// The root of the volume that holds `path` (the longest volume root that is its prefix).
QString VolumeOf(const QString& path);

// The drive C of this system: the volume of "/".
QString SystemDrive();

// Each volume remembers the last folder browsed on it, as a drive's current directory did; a
// volume not browsed yet answers the process's current directory if that lies on it, else its
// root. A change of the process's current directory moves its volume's folder there too.
QString CurrentFolderOn(const QString& root);
void RememberFolder(const QString& folder);

}  // namespace forms
