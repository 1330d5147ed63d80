#pragma once

#include <QString>

class QWidget;

namespace forms {

// Makes the forms' own kinds known to assistive technologies (AT-SPI on Linux): a window is a
// frame, or a dialog where it has a dialog's border; a picture box is what it stands for on
// screen (PictureBox::SetAccessibleRole). Forms install it when the first one is built.
void InstallAccessibleKinds();

// Tells a screen reader what just happened without the user moving: the news becomes the
// description of the control that has the focus in `window` (or of the window), which screen
// readers speak when it changes. The control that carried earlier news drops it.
void Announce(QWidget& window, const QString& news);

}  // namespace forms
