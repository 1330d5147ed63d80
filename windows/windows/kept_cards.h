#pragma once

#include <QString>

#include "pandrel/code_page.h"

namespace windows {

// After a record file was saved: when its Cardfile holds what the records cannot (a picture, an
// object, a text over 300 characters), one question offers to keep the whole cards in a folder
// beside the saved file, and Yes writes it as crd2pandrel --extract does. A failure is said with
// the folder and the reason; nothing is ever overwritten.
void OfferToKeepWholeCards(const QString& cardfile, const QString& saved,
                           const pandrel::CodePage& code_page);

}  // namespace windows
