#pragma once

#include <QDir>
#include <QSet>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "forms/volumes.h"

namespace forms::testing {

// Volumes that are temporary folders; any of them can be taken out of its drive.
class FakeVolumes final : public VolumeService {
 public:
  explicit FakeVolumes(int count = 2) {
    for (int i = 0; i < count; ++i) folders_.push_back(std::make_unique<QTemporaryDir>());
  }

  QList<Volume> Volumes() const override {
    QList<Volume> volumes;
    for (std::size_t i = 0; i < folders_.size(); ++i) {
      volumes.append({Root(i), QStringLiteral("volume %1").arg(i)});
    }
    return volumes;
  }
  bool IsReady(const QString& root) const override { return !not_ready.contains(root); }

  QString Root(std::size_t i) const { return folders_.at(i)->path() + u'/'; }
  // Makes a folder below a volume's root and answers its path.
  QString MakeFolder(std::size_t volume, const QString& relative) const {
    QDir(Root(volume)).mkpath(relative);
    return Root(volume) + relative;
  }

  QSet<QString> not_ready;

 private:
  std::vector<std::unique_ptr<QTemporaryDir>> folders_;
};

}  // namespace forms::testing
