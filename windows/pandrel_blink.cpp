#include "windows/pandrel_blink.h"

#include "windows/program.h"
#include "windows/window_controls.h"

namespace windows {
namespace {

forms::FormDesign Design() {
  forms::FormDesign design;
  design.caption = QStringLiteral("Importing!");
  design.left = 3420;
  design.top = 6240;
  design.width = 2220;
  design.height = 570;
  design.border = forms::BorderStyle::Sizable;
  design.control_box = false;
  return design;
}

}  // namespace

PandrelBlink::PandrelBlink(const Program& program) : forms::Form(Design()) {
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
