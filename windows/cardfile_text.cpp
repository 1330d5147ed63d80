#include "windows/cardfile_text.h"

#include "pandrel/windows1252.h"

namespace windows {

QString FromCardfileText(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (const char byte : bytes) {
    text += QChar(
        static_cast<char16_t>(pandrel::Windows1252ToUnicode(static_cast<unsigned char>(byte))));
  }
  return text;
}

}  // namespace windows
