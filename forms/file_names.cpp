#include "forms/file_names.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

namespace forms {
namespace {

constexpr char16_t kEscapedByteBase = 0xDC00;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The length of the valid UTF-8 sequence at `at`, with its code point; 0 where the bytes are not
// one (overlong forms and encoded surrogates included, so that they too are kept as bytes).
std::size_t Utf8Sequence(std::string_view bytes, std::size_t at, char32_t& code_point) {
  const auto lead = static_cast<unsigned char>(bytes[at]);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return 0;
  }
  if (at + length > bytes.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[at + i]);
    if (!IsContinuation(next)) return 0;
    value = (value << 6) | (next & 0x3F);
  }
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  code_point = value;
  return length;
}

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

void AppendOctal(QString& text, unsigned value) {
  text += u'\\';
  text += QChar(u'0' + ((value >> 6) & 7));
  text += QChar(u'0' + ((value >> 3) & 7));
  text += QChar(u'0' + (value & 7));
}

}  // namespace

QString NameFromBytes(std::string_view bytes) {
  QString name;
  name.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    char32_t code_point = 0;
    const std::size_t length = Utf8Sequence(bytes, at, code_point);
    if (length == 0) {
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

QString ShownName(const QString& name) {
  QString shown;
  shown.reserve(name.size());
  for (qsizetype i = 0; i < name.size(); ++i) {
    const QChar c = name.at(i);
    const char16_t unit = c.unicode();
    if (c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
      shown += c;
      shown += name.at(++i);  // a character beyond the first plane, not an escaped byte
    } else if (unit >= kEscapedByteBase + 0x80 && unit <= kEscapedByteBase + 0xFF) {
      AppendOctal(shown, unit - kEscapedByteBase);
    } else if (unit == u'\\') {
      shown += QStringLiteral("\\\\");
    } else if (unit == u'\n') {
      shown += QStringLiteral("\\n");
    } else if (unit == u'\t') {
      shown += QStringLiteral("\\t");
    } else if (unit == u'\r') {
      shown += QStringLiteral("\\r");
    } else if (unit < 0x20 || unit == 0x7F) {
      AppendOctal(shown, unit);
    } else if (unit == 0x2028 || unit == 0x2029 || unit == 0x85) {
      // Line and paragraph separators break a label's line as a newline does.
      shown += QStringLiteral("\\u%1").arg(static_cast<unsigned>(unit), 4, 16, QChar(u'0'));
    } else {
      shown += c;
    }
  }
  return shown;
}

QString CurrentFolder() {
  std::vector<char> buffer(PATH_MAX);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return QStringLiteral("/");
    buffer.resize(buffer.size() * 2);
  }
  return NameFromBytes(buffer.data());
}

}  // namespace forms
