#include "windows/cardfile_text.h"

#include "forms/controls.h"

namespace windows {
namespace {

// A paragraph of a QTextDocument costs it far more than a character: one per line made the
// final display of 100,000 lines take most of a second. Lines joined by a line separator look
// the same and read back the same (toPlainText gives '\n' for it); a paragraph still ends every
// so many lines, so that laying one out for the screen stays cheap. A text box knows the exact
// line count only of the paragraphs it has laid out, so the scroll bar of a big display is an
// estimate either way; below the threshold every line stays a paragraph of its own.
constexpr int kLinesPerParagraph = 16;
constexpr qsizetype kGroupedFromLines = 4096;

}  // namespace

QString FromCardfileText(std::string_view bytes, const pandrel::CodePage& code_page) {
  // Written in place: a record display can hold megabytes.
  QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  const std::size_t written = code_page.ToUtf16(bytes, reinterpret_cast<char16_t*>(text.data()));
  text.truncate(static_cast<qsizetype>(written));
  return text;
}

QString FromProgramText(std::string_view text) {
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString RecordDisplayText(std::string_view blocks, const pandrel::CodePage& code_page) {
  QString text = forms::DisplayText(FromCardfileText(blocks, code_page));
  if (text.count(u'\n') < kGroupedFromLines) return text;
  QChar* c = text.data();
  int lines = 0;
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {  // a final line break stays a paragraph's end
    if (c[i] == u'\n' && ++lines % kLinesPerParagraph != 0) c[i] = QChar::LineSeparator;
  }
  return text;
}

}  // namespace windows
