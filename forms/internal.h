#pragma once

#include <QString>

// Helpers the layer shares between its sources; not part of its interface.
namespace forms::internal {

// A window title that Qt shows as given: its "[*]" modification placeholder is escaped.
QString LiteralWindowTitle(const QString& caption);

// A folder as the directory list answers it: absolute and clean, a volume root with its
// trailing '/', any other folder without.
QString FolderPath(const QString& folder);

// True when the folder exists and its entries can be read.
bool CanList(const QString& folder);

}  // namespace forms::internal
