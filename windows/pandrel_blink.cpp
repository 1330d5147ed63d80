#include "windows/pandrel_blink.h"

#include "forms/file_names.h"

#ifdef __linux__
#include <sys/prctl.h>
#endif

#include "windows/program.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

// Linux lets a sleeping thread wake up to 50 us late, to bundle wake-ups: a twentieth of every
// 1 ms pulse. The pulse's timer is a precise one, and the thread it runs on is made to wake on
// time.
void WakeOnTime() {
#ifdef __linux__
  static const bool done = ::prctl(PR_SET_TIMERSLACK, 1UL) == 0;
  static_cast<void>(done);
#endif
}

const forms::FormDesign kDesign{.caption = QStringLiteral("Importing!"),
                                .left = 3420,
                                .top = 6240,
                                .width = 2220,
                                .height = 570,
                                .border = forms::BorderStyle::Sizable,
                                .control_box = false,
                                .drawn = false};

}  // namespace

PandrelBlink::PandrelBlink(const Program& program) : forms::Form(kDesign) {
  WakeOnTime();
  // Started first: what the pulse does from here on falls within its millisecond.
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, [this] { Unload(); });
  Timer1->start();
  due_ = std::chrono::steady_clock::now() + Timer1->intervalAsDuration();

  setObjectName(QStringLiteral("pandrelBlink"));
  // Minimised without creating a native window, which setWindowState would, once per pulse.
  overrideWindowState(Qt::WindowMinimized);
  SetCaption(QStringLiteral("Importing!") + forms::ShownName(program.ImportPath()));
  Hide();
}

}  // namespace windows
