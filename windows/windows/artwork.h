#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>

// The program's pictures, drawn in code so that their source is what produces them.
namespace windows {

QIcon FileOpenIcon();       // the file selection window: a card box and a folder
QIcon ImportManagerIcon();  // the import manager: stacked index cards
QIcon BulbIcon();           // the manual import tips: a yellow light bulb
QPixmap BackPicture();      // 32 x 32: an arrow pointing back
QCursor BackCursor();       // a pointing hand over the Back picture
QPixmap Logo();             // 75 x 22: the Pandrel name plate

}  // namespace windows
