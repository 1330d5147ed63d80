#include "windows/pandrel_blink.h"

#include "windows/program.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

const forms::FormDesign kDesign{.caption = QStringLiteral("Importing!"),
                                .left = 3420,
                                .top = 6240,
                                .width = 2220,
                                .height = 570,
                                .border = forms::BorderStyle::Sizable,
                                .control_box = false};

}  // namespace

PandrelBlink::PandrelBlink(const Program& program) : forms::Form(kDesign) {
  setObjectName(QStringLiteral("pandrelBlink"));
  setWindowState(Qt::WindowMinimized);
  Timer1 = Named(new QTimer(this), "Timer1");
  Timer1->setTimerType(Qt::PreciseTimer);
  Timer1->setInterval(1);
  connect(Timer1, &QTimer::timeout, this, [this] { Unload(); });
  Timer1->start();

  SetCaption(QStringLiteral("Importing!") + program.ImportPath);
  Hide();
}

}  // namespace windows
