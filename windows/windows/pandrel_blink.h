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

  // How long after its load the pulse ends.
  std::chrono::milliseconds Interval() const { return Timer1->intervalAsDuration(); }

 private:
  QTimer* Timer1;
};

}  // namespace windows
