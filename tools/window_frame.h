#pragma once

#include <QImage>
#include <QWidget>

namespace tools {

// The window as a desktop of the program's era would show it: its client area inside a
// border, under a title bar with its caption and, where its flags ask for them, the system
// menu's icon and the close button. The offscreen platform draws no frames of its own.
QImage Framed(QWidget& window);

}  // namespace tools
