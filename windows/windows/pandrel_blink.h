#pragma once

#include <QTimer>
#include <chrono>

#include "forms/form.h"

namespace windows {

class Program;

// pandrelBlink, the busy pulse: shown modally, it lets the other windows repaint and their timers
// tick, and unloads itself at the first tick of its own timer.
class PandrelBlink final : public forms::Form {
  Q_OBJECT

 public:
  explicit PandrelBlink(const Program& program);

  // When the pulse's timer is due: not before the first tick can end it.
  std::chrono::steady_clock::time_point Due() const { return due_; }

 private:
  QTimer* Timer1;
  std::chrono::steady_clock::time_point due_;
};

}  // namespace windows
