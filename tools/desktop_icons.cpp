// Draws the desktop entry's icon into an icon theme folder at build time:
// `desktop_icons THEME_FOLDER NAME SIZE...` writes THEME_FOLDER/SIZExSIZE/apps/NAME.png.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <cstdio>

#include "windows/artwork.h"

int main(int argc, char** argv) {
  // QGuiApplication picks its platform plugin as it is constructed, so the variable has to be set
  // first. Offscreen lets a build without a display draw; a platform already chosen in the
  // environment stays.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr, "usage: desktop_icons THEME_FOLDER NAME SIZE...\n");
    return 2;
  }
  const QString theme = QString::fromLocal8Bit(argv[1]);
  const QString name = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    bool is_number = false;
    const int size = QString::fromLocal8Bit(argv[i]).toInt(&is_number);
    // Text such as "48x48" clears is_number. Sizes are checked one by one, so icons for earlier
    // arguments are already written when a later one is refused.
    if (!is_number || size < 16 || size > 1024) {
      std::fprintf(stderr, "desktop_icons: %s is no icon size from 16 to 1024\n", argv[i]);
      return 2;
    }
    // One arg(size) fills both %2 marks: 48 gives 48x48/apps.
    const QString folder = QStringLiteral("%1/%2x%2/apps").arg(theme).arg(size);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (!QDir().mkpath(folder) || !windows::ProgramIcon(size).save(path)) {
      std::fprintf(stderr, "desktop_icons: cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  return 0;
}
