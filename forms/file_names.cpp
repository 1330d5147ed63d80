/*
 * Converts file names between the file system's raw bytes and QString without losing bytes that
 * are not UTF-8. NameFromBytes hides each such byte in a lone low surrogate, and NameToBytes turns
 * it back, so a name that was read can be used to open the same file. The path, display and
 * current-folder helpers all go through these two.
 */
#include "forms/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

#include "pandrel/escapes.h"

namespace forms {
namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;

// Expects a code point of at most 0x10FFFF; U+00E9 becomes 0xC3 0xA9.
void AppendUtf8(std::string& bytes, char32_t code_point) {
  if (code_point < 0x80) {
    bytes += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    bytes += static_cast<char>(0xC0 | (code_point >> 6));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    bytes += static_cast<char>(0xE0 | (code_point >> 12));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    bytes += static_cast<char>(0xF0 | (code_point >> 18));
    bytes += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    bytes += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    bytes += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

}  // namespace

QString NameFromBytes(std::string_view bytes) {
  QString name;
  name.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code_point = 0;
    const std::size_t length = pandrel::messages::Utf8Sequence(bytes.substr(at), code_point);
    if (length == 0) {
      // Byte 0xE9 becomes 0xDCE9. Without the unsigned cast a signed char would give 0xDBE9, which
      // NameToBytes does not turn back.
      name +=
          QChar(static_cast<char16_t>(kEscapedByteBase + static_cast<unsigned char>(bytes[at])));
      ++at;
      continue;
    }
    const char32_t one[] = {code_point};
    name += QString::fromUcs4(one, 1);
    at += length;
  }
  return name;
}

std::string NameToBytes(const QString& name) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(name.size()));
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t unit = name.at(i).unicode();
    // Pairs are tested first, because the low half of a real one can look like an escaped byte:
    // U+1F480 is 0xD83D 0xDC80.
    if (QChar::isHighSurrogate(unit) && i + 1 < name.size() &&
        QChar::isLowSurrogate(name.at(i + 1).unicode())) {
      AppendUtf8(bytes, QChar::surrogateToUcs4(unit, name.at(i + 1).unicode()));
      ++i;
    } else if (unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF) {
      bytes += static_cast<char>(unit - kEscapedByteBase);
    } else if (QChar::isSurrogate(unit)) {
      AppendUtf8(bytes, 0xFFFD);  // typed or pasted, never read from a name
    } else {
      AppendUtf8(bytes, unit);
    }
  }
  return bytes;
}

std::filesystem::path NativePath(const QString& name) {
  return std::filesystem::path(NameToBytes(name));
}

QString NameOfPath(const std::filesystem::path& path) {
  return NameFromBytes(path.native());
}

// For display only, since the result may differ from the name that opens the file.
QString ShownName(const QString& name) {
  return QString::fromStdString(
      pandrel::messages::OneLineName(NameToBytes(name), pandrel::messages::NameLine::Window));
}

QString CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  // ERANGE means the path did not fit, so the buffer doubles; any other failure, such as a deleted
  // folder, yields the root.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return QStringLiteral("/");
    buffer.resize(buffer.size() * 2);
  }
  return NameFromBytes(buffer.data());
}

}  // namespace forms
