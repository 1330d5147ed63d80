#pragma once

// The tests' stand-in for the message box: while it is the current service (through a
// forms::ScopedMessageBoxService), no box appears and no test waits on a modal loop.

#include <QString>
#include <cstddef>
#include <vector>

#include "forms/message_box.h"

namespace forms {

// Answers message boxes from a script and records what was asked. An unscripted box is
// recorded and answered Cancel (OK where that is the only button).
class ScriptedMessageBoxes final : public MessageBoxService {
 public:
  struct Shown {
    QString text;
    int style;
    QString title;
  };

  void Answer(int code) { answers_.push_back(code); }
  int Show(const QString& text, int style, const QString& title) override;

  const std::vector<Shown>& shown() const { return shown_; }
  void Clear() { shown_.clear(); }
  std::size_t unanswered() const { return answers_.size() - next_; }

 private:
  std::vector<int> answers_;
  std::size_t next_ = 0;
  std::vector<Shown> shown_;
};

}  // namespace forms
