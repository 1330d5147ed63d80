/*
 * Checks how volumes are read from a mount table, which volume holds a path, and which folder is
 * current on each. The first tests use literal text and the system's own service; the others
 * install a service with ScopedVolumeService, and the free functions then answer from it.
 * Remembered folders belong to the installed service, while the working directory belongs to the
 * whole process, so tests that change it put it back.
 */
#include "forms/volumes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "fake_volumes.h"
#include "printers.h"

namespace forms {
namespace {

using testing::FakeVolumes;

TEST(MountTableTest, KeepsRealVolumesOnceWithTheRootFirst) {
  // The kernel writes a space in a mount point as \040. /home is listed twice, as when one mount
  // covers another, and the later /dev/sda3 must win. An overlay counts as a volume at / but not
  // below Docker's folder.
  const QString table = QStringLiteral(
      "proc /proc proc rw,relatime 0 0\n"
      "sysfs /sys sysfs rw 0 0\n"
      "devtmpfs /dev devtmpfs rw 0 0\n"
      "tmpfs /dev/shm tmpfs rw 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "/dev/sdb1 /run/media/ann/STICK vfat rw 0 0\n"
      "/dev/sda2 /home ext4 rw 0 0\n"
      "overlay / overlay rw,lowerdir=/a 0 0\n"
      "cgroup2 /sys/fs/cgroup cgroup2 rw 0 0\n"
      "/dev/sdc1 /media/usb\\040stick vfat rw 0 0\n"
      "/dev/loop3 /snap/core/123 squashfs ro 0 0\n"
      "overlay /var/lib/docker/overlay2/x/merged overlay rw 0 0\n"
      "systemd-1 /mnt/auto autofs rw 0 0\n"
      "binfmt_misc /proc/sys/fs/binfmt_misc binfmt_misc rw 0 0\n"
      "/dev/sda3 /home ext4 rw 0 0\n"
      "server:/export /mnt/share nfs4 rw 0 0\n");
  const QList<Volume> volumes = VolumesFromMountTable(table);
  QStringList roots, names;
  for (const Volume& volume : volumes) {
    roots << volume.root;
    names << volume.name;
  }
  // After the root the volumes are sorted by path, not kept in table order, and each root ends in
  // a slash.
  EXPECT_EQ(roots, QStringList({"/", "/home/", "/media/usb stick/", "/mnt/share/",
                                "/run/media/ann/STICK/"}));
  EXPECT_EQ(names,
            QStringList({"overlay", "/dev/sda3", "/dev/sdc1", "server:/export", "/dev/sdb1"}));
}

TEST(SystemVolumesTest, TheRootComesFirstAndIsReady) {
  const QList<Volume> volumes = Volumes().Volumes();
  ASSERT_FALSE(volumes.isEmpty());
  EXPECT_EQ(volumes.front().root, "/");
  EXPECT_EQ(SystemDrive(), "/");
  EXPECT_TRUE(Volumes().IsReady(QStringLiteral("/")));
  QTemporaryDir scratch;
  // The folder was never made below the fresh temporary one, so this root cannot be ready.
  EXPECT_FALSE(Volumes().IsReady(scratch.path() + QStringLiteral("/absent/")));
  for (const Volume& volume : volumes) {
    EXPECT_TRUE(volume.root.endsWith(u'/')) << volume.root.toStdString();
    EXPECT_FALSE(volume.root.startsWith(QStringLiteral("/proc/"))) << volume.root.toStdString();
  }
}

TEST(VolumeOfTest, TheLongestRootThatHoldsThePath) {
  FakeVolumes volumes(1);
  const QString outer = volumes.Root(0);
  // A volume mounted inside another, and a sibling folder whose name starts like it.
  const QString inner = volumes.MakeFolder(0, QStringLiteral("mnt")) + u'/';
  // As a bare string "mntx" starts with "mnt", so only a comparison that respects the slash keeps
  // this folder on the outer volume.
  const QString sibling = volumes.MakeFolder(0, QStringLiteral("mntx"));
  struct Nested final : VolumeService {
    QList<Volume> list;
    QList<Volume> Volumes() const override { return list; }
    bool IsReady(const QString&) const override { return true; }
  } nested;
  nested.list = {{outer, QStringLiteral("outer")}, {inner, QStringLiteral("inner")}};
  const ScopedVolumeService scoped(nested);

  struct Row {
    QString path;
    QString volume;
  };
  // The inner root also matches without its final slash. "mnt/../x" must be resolved first, as it
  // leaves the inner volume again, and a path below no root gives an empty string.
  const Row rows[] = {
      {inner + QStringLiteral("a/b"), inner},
      {inner, inner},
      {inner.chopped(1), inner},
      {sibling + QStringLiteral("/c"), outer},
      {outer, outer},
      {outer + QStringLiteral("mnt/../x"), outer},
      {QStringLiteral("/nowhere/else"), QString()},
  };
  for (const Row& row : rows) EXPECT_EQ(VolumeOf(row.path), row.volume) << row.path.toStdString();
  EXPECT_EQ(SystemDrive(), outer) << "the first volume is drive C";
}

TEST(CurrentFolderTest, EachVolumeRemembersItsLastFolder) {
  FakeVolumes volumes(2);
  const ScopedVolumeService scoped(volumes);
  const QString deep = volumes.MakeFolder(1, QStringLiteral("data/deep"));

  EXPECT_EQ(CurrentFolderOn(volumes.Root(1)), volumes.Root(1)) << "not browsed yet";
  RememberFolder(deep);
  EXPECT_EQ(CurrentFolderOn(volumes.Root(1)), deep);
  EXPECT_EQ(CurrentFolderOn(volumes.Root(0)), volumes.Root(0)) << "each volume on its own";

  // With data/deep gone, the answer falls back to the nearest folder that still exists, data, and
  // not straight to the root.
  QDir(deep).removeRecursively();
  EXPECT_EQ(CurrentFolderOn(volumes.Root(1)), volumes.Root(1) + QStringLiteral("data"));

  // Changing the process's directory moves its volume's folder, until the next browse there.
  const QString work = volumes.MakeFolder(0, QStringLiteral("work"));
  const QString other = volumes.MakeFolder(0, QStringLiteral("other"));
  const QString previous = QDir::currentPath();
  // The remembered folder comes first, so that the change of directory after it has something to
  // override.
  RememberFolder(other);
  ASSERT_TRUE(QDir::setCurrent(work));
  EXPECT_EQ(CurrentFolderOn(volumes.Root(0)), work);
  EXPECT_EQ(CurrentFolderOn(volumes.Root(1)), volumes.Root(1) + QStringLiteral("data"));
  // The process is still in work, yet the newer browse wins: whichever happened last decides.
  RememberFolder(other);
  EXPECT_EQ(CurrentFolderOn(volumes.Root(0)), other);
  // The directory is shared by the whole process, so later tests would otherwise start inside this
  // test's folder.
  QDir::setCurrent(previous);
}

TEST(CurrentFolderTest, AVolumeNotBrowsedYetAnswersTheCurrentDirectoryOnIt) {
  FakeVolumes volumes(2);
  const QString work = volumes.MakeFolder(1, QStringLiteral("work"));
  const QString previous = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(work));
  {
    // Installed only after the directory was changed, so the answer comes from where the process
    // already is, not from a change noticed later.
    const ScopedVolumeService scoped(volumes);
    EXPECT_EQ(CurrentFolderOn(volumes.Root(1)), work);
    // The working directory lies on the other volume, so this one answers its root.
    EXPECT_EQ(CurrentFolderOn(volumes.Root(0)), volumes.Root(0));
  }
  QDir::setCurrent(previous);
}

TEST(CurrentFolderTest, AReplacedServiceStartsAfreshAndTheOldOneComesBack) {
  FakeVolumes outer_volumes(1);
  const ScopedVolumeService outer(outer_volumes);
  const QString folder = outer_volumes.MakeFolder(0, QStringLiteral("kept"));
  RememberFolder(folder);
  {
    FakeVolumes inner_volumes(1);
    const ScopedVolumeService inner(inner_volumes);
    EXPECT_EQ(&Volumes(), &inner_volumes);
    // The folder lies on the outer service's volume, which the inner service does not list.
    EXPECT_EQ(VolumeOf(folder), QString());
  }
  EXPECT_EQ(&Volumes(), &outer_volumes);
  EXPECT_EQ(CurrentFolderOn(outer_volumes.Root(0)), folder);
}

}  // namespace
}  // namespace forms
