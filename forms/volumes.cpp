/*
 * Lists the mounted volumes and remembers the last folder used on each, much as drives keep a
 * current directory. The mount table is parsed, filtered and sorted, then device names give way to
 * disk labels. Paths are matched to volumes by their roots, which end in a slash. The service in
 * use, the remembered folders and the directory last seen sit in one shared state, which
 * ScopedVolumeService swaps for a time. Lookups note a change of the process's directory before
 * they read or write a remembered folder.
 */
#include "forms/volumes.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "forms/file_names.h"
#include "internal.h"

namespace forms {
namespace {

const QString kRoot = QStringLiteral("/");

// File systems that hold no user's files: the kernel's views, memory file systems and
// automounter placeholders.
bool IsPseudoFileSystem(const QString& type) {
  static const QSet<QString> pseudo = {
      QStringLiteral("autofs"),      QStringLiteral("binfmt_misc"),
      QStringLiteral("bpf"),         QStringLiteral("cgroup"),
      QStringLiteral("cgroup2"),     QStringLiteral("configfs"),
      QStringLiteral("debugfs"),     QStringLiteral("devpts"),
      QStringLiteral("devtmpfs"),    QStringLiteral("efivarfs"),
      QStringLiteral("fusectl"),     QStringLiteral("fuse.gvfsd-fuse"),
      QStringLiteral("fuse.portal"), QStringLiteral("hugetlbfs"),
      QStringLiteral("mqueue"),      QStringLiteral("nsfs"),
      QStringLiteral("proc"),        QStringLiteral("pstore"),
      QStringLiteral("ramfs"),       QStringLiteral("rootfs"),
      QStringLiteral("rpc_pipefs"),  QStringLiteral("securityfs"),
      QStringLiteral("selinuxfs"),   QStringLiteral("sysfs"),
      QStringLiteral("tmpfs"),       QStringLiteral("tracefs"),
  };
  return pseudo.contains(type);
}

// Layered and image file systems count only as the system's own root (a container's "/").
bool CountsOnlyAsRoot(const QString& type) {
  return type == QStringLiteral("overlay") || type == QStringLiteral("squashfs");
}

// The added slash keeps whole names apart: "/sys/fs" is under "/sys", "/system" is not.
bool IsUnder(const QString& path, const QString& folder) {
  return path == folder || path.startsWith(folder + u'/');
}

// The mount table writes space, tab, newline and backslash in a path as \040, \011, \012, \134.
QString UnescapeMountField(const QString& field) {
  QString text;
  text.reserve(field.size());
  for (qsizetype i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash. "\040" is read as octal, 32, a space; anything
    // that is not octal stays as it stands.
    if (field.at(i) == u'\\' && i + 3 < field.size()) {
      bool ok = false;
      const int code = field.mid(i + 1, 3).toInt(&ok, 8);
      if (ok) {
        text += QChar(code);
        i += 3;
        continue;
      }
    }
    text += field.at(i);
  }
  return text;
}

// udev names /dev/disk/by-label entries with \xHH for unsafe bytes.
QString UnescapeUdevName(const QString& name) {
  // Collected as bytes and decoded only at the end, since one letter may take several escapes: in
  // UTF-8, "\xc3\xa9" is a single "é".
  QByteArray bytes;
  const QByteArray raw = QFile::encodeName(name);
  for (qsizetype i = 0; i < raw.size(); ++i) {
    if (raw.at(i) == '\\' && i + 3 < raw.size() && raw.at(i + 1) == 'x') {
      bool ok = false;
      const int code = raw.mid(i + 2, 2).toInt(&ok, 16);
      if (ok) {
        bytes += static_cast<char>(code);
        i += 3;
        continue;
      }
    }
    bytes += raw.at(i);
  }
  return QFile::decodeName(bytes);
}

QHash<QString, QString> DeviceLabels() {
  QHash<QString, QString> labels;
  QDirIterator entries(QStringLiteral("/dev/disk/by-label"),
                       QDir::Files | QDir::System | QDir::NoDotAndDotDot);
  while (entries.hasNext()) {
    entries.next();
    // The entries are links, so the key is the device they lead to, the same canonical path that
    // Volumes() looks up.
    labels.insert(entries.fileInfo().canonicalFilePath(), UnescapeUdevName(entries.fileName()));
  }
  return labels;
}

class SystemVolumes final : public VolumeService {
 public:
  QList<Volume> Volumes() const override {
    QList<Volume> found;
    QFile mounts(QStringLiteral("/proc/self/mounts"));
    if (mounts.open(QIODevice::ReadOnly | QIODevice::Text)) {
      const QByteArray table = mounts.readAll();
      found = VolumesFromMountTable(
          NameFromBytes(std::string_view(table.data(), static_cast<std::size_t>(table.size()))));
    } else {
      for (const QStorageInfo& storage : QStorageInfo::mountedVolumes()) {
        if (!storage.isValid()) continue;
        QString root = storage.rootPath();
        // VolumeOf compares roots as prefixes, which holds for whole names only if they end in a
        // slash.
        if (!root.endsWith(u'/')) root += u'/';
        const QString name =
            storage.name().isEmpty() ? QString::fromLocal8Bit(storage.device()) : storage.name();
        found.append({root, name});
      }
    }
    // Files bind-mounted into a container are mount points too, but no volumes.
    found.erase(std::remove_if(found.begin(), found.end(),
                               [](const Volume& v) {
                                 // With an error code the check does not throw; a mount point that
                                 // cannot be examined counts as no directory and is dropped.
                                 std::error_code error;
                                 return !std::filesystem::is_directory(NativePath(v.root), error);
                               }),
                found.end());
    const QHash<QString, QString> labels = DeviceLabels();
    for (Volume& volume : found) {
      // Up to here the name is the device. One that is no path on this machine, such as a network
      // share, gives an empty result and keeps its name.
      const QString device = QFileInfo(volume.name).canonicalFilePath();
      if (!device.isEmpty() && labels.contains(device)) volume.name = labels.value(device);
    }
    // The mount table's list has "/" sorted to the front, so a look there tells whether it is
    // present. The result is never empty.
    if (found.isEmpty() || found.front().root != kRoot) found.prepend({kRoot, kRoot});
    return found;
  }

  bool IsReady(const QString& root) const override { return internal::CanList(root); }
};

struct VolumeState {
  VolumeService* service;
  QHash<QString, QString> folders;  // the last folder browsed, by volume root
  QString directory_seen;           // the process's current directory when last looked at
};

// The system service is built before the state that points to it, so it also outlives that state.
VolumeState& State() {
  static SystemVolumes system;
  static VolumeState state{&system, {}, {}};
  return state;
}

// Absolute and clean, without asking Qt's file engine, which would lose a name's bytes.
QString AbsoluteClean(const QString& path) {
  return QDir::cleanPath(path.startsWith(u'/') ? path : CurrentFolder() + u'/' + path);
}

QString WithTrailingSlash(QString path) {
  if (!path.endsWith(u'/')) path += u'/';
  return path;
}

// A change of directory was a change of its drive's current directory too.
void NoteCurrentDirectory() {
  VolumeState& state = State();
  const QString current = internal::FolderPath(CurrentFolder());
  // Without a change nothing is written, so a folder set by RememberFolder on the same volume
  // stays until the process really moves.
  if (current == state.directory_seen) return;
  state.directory_seen = current;
  const QString volume = VolumeOf(current);
  if (!volume.isEmpty()) state.folders.insert(volume, current);
}

}  // namespace

namespace internal {

// A volume's root ends in a slash and any other folder does not: "/media/usb" becomes
// "/media/usb/" if a volume is mounted there, while "/media/usb/x/" becomes "/media/usb/x".
QString FolderPath(const QString& folder) {
  QString path = AbsoluteClean(folder);
  if (path != kRoot && VolumeOf(path) == path + u'/') path += u'/';
  return path;
}

// Opening the folder is the test: an empty one passes, a missing or unreadable one fails.
bool CanList(const QString& folder) {
  std::error_code error;
  const std::filesystem::directory_iterator entries(NativePath(folder), error);
  return !error;
}

}  // namespace internal

QList<Volume> VolumesFromMountTable(const QString& table) {
  QList<Volume> volumes;
  const QStringList lines = table.split(u'\n', Qt::SkipEmptyParts);
  for (const QString& line : lines) {
    // Fields are split before they are unescaped; a space within a path is still "\040" here and
    // cannot break it in two.
    const QStringList fields = line.split(u' ', Qt::SkipEmptyParts);
    if (fields.size() < 3) continue;
    const QString device = UnescapeMountField(fields.at(0));
    const QString mount_point = QDir::cleanPath(UnescapeMountField(fields.at(1)));
    const QString& type = fields.at(2);
    if (!mount_point.startsWith(u'/')) continue;
    // The root is taken whatever its type, except rootfs: an overlay on "/" is a volume, an
    // overlay further down is not.
    if (mount_point != kRoot) {
      if (IsPseudoFileSystem(type) || CountsOnlyAsRoot(type)) continue;
      if (IsUnder(mount_point, QStringLiteral("/proc")) ||
          IsUnder(mount_point, QStringLiteral("/sys"))) {
        continue;
      }
    } else if (type == QStringLiteral("rootfs")) {
      continue;  // the initial ramfs that the real root is mounted over
    }
    const Volume volume{WithTrailingSlash(mount_point), device};
    // A mount over another on the same point hides it: the later entry is the one seen.
    const auto same = std::find_if(volumes.begin(), volumes.end(),
                                   [&](const Volume& v) { return v.root == volume.root; });
    if (same != volumes.end()) {
      *same = volume;
    } else {
      volumes.append(volume);
    }
  }
  std::stable_sort(volumes.begin(), volumes.end(), [](const Volume& a, const Volume& b) {
    // "/" goes first and the others follow by name; SystemDrive relies on that front place.
    if ((a.root == kRoot) != (b.root == kRoot)) return a.root == kRoot;
    return a.root < b.root;
  });
  return volumes;
}

VolumeService& Volumes() {
  return *State().service;
}

// Starts with nothing remembered, so folders from the previous service's volumes are not answered
// for the new one's. The service is kept by address and must outlive this object; nested scopes
// must end in reverse order.
ScopedVolumeService::ScopedVolumeService(VolumeService& service)
    : previous_(State().service),
      previous_folders_(State().folders),
      previous_directory_seen_(State().directory_seen) {
  State().service = &service;
  State().folders.clear();
  State().directory_seen.clear();
}

ScopedVolumeService::~ScopedVolumeService() {
  State().service = previous_;
  State().folders = previous_folders_;
  State().directory_seen = previous_directory_seen_;
}

// The longest matching root wins: "/media/usb/x" matches both "/" and "/media/usb/", and gets the
// latter. The slash on the target lets a mount point match itself. Empty if no volume matches.
QString VolumeOf(const QString& path) {
  const QString target = WithTrailingSlash(AbsoluteClean(path));
  QString best;
  for (const Volume& volume : Volumes().Volumes()) {
    if (target.startsWith(volume.root) && volume.root.size() > best.size()) best = volume.root;
  }
  return best;
}

QString SystemDrive() {
  const QList<Volume> volumes = Volumes().Volumes();
  return volumes.isEmpty() ? kRoot : volumes.front().root;
}

QString CurrentFolderOn(const QString& root) {
  NoteCurrentDirectory();
  QString volume = WithTrailingSlash(root);
  const auto remembered = State().folders.constFind(volume);
  // A volume not yet visited answers with its root.
  if (remembered == State().folders.constEnd()) return volume;
  // A folder removed since is answered by its nearest ancestor still there.
  QString folder = remembered.value();
  std::error_code error;
  // Each step drops the last name, so the loop ends at the volume's root at the latest: with "a"
  // gone, "/media/usb/a/b" goes to "/media/usb/a", then "/media/usb/".
  while (folder.size() > volume.size() &&
         !std::filesystem::is_directory(NativePath(folder), error)) {
    folder = internal::FolderPath(folder + QStringLiteral("/.."));
  }
  // If the volume is no longer mounted, its root comes back without the slash, "/media/usb", 10
  // characters against 11, and the root asked for is returned instead.
  return folder.size() >= volume.size() ? folder : volume;
}

void RememberFolder(const QString& folder) {
  // A directory change not yet noted must go in first; noted by a later call, it would replace the
  // newer folder stored here.
  NoteCurrentDirectory();
  const QString path = internal::FolderPath(folder);
  const QString volume = VolumeOf(path);
  if (!volume.isEmpty()) State().folders.insert(volume, path);
}

}  // namespace forms
