#pragma once

#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QPixmap>

// The program's pictures, drawn in code so that their source is what produces them.
namespace windows {

QIcon FileOpenIcon();       // the file selection window: an index card out of a folder, 16 and 32
QIcon ImportManagerIcon();  // the import manager: stacked index cards and an arrow, 32
QIcon BulbIcon();           // the manual import tips: a lit yellow light bulb, 16 and 32
QPixmap BackPicture();      // 32 x 32, its top 25 rows seen: an arrow pointing back
QCursor BackCursor();       // a hand pointing left at the Back picture
QPixmap Logo();             // 75 x 22: the Pandrel name plate

// The desktop entry's icon at size x size pixels: the import manager's picture, drawn
// smooth from 48 pixels on.
QImage ProgramIcon(int size);

}  // namespace windows
