/*
 * Stores a title or a text as a card record and announces each write with a progress caption. A
 * title goes to the number the caller gives, while a text takes the next number from the context's
 * running count. Titles have to be stored first: a title write replaces the whole record with a
 * fresh one, and a text write reads the stored title back to keep it.
 */
#include "pandrel/card_record_writer.h"

#include <algorithm>
#include <charconv>

#include "pandrel/cardfile_format.h"

namespace pandrel {
namespace {

// Branch-free, so that the compiler turns the loop into vector instructions.
void Encode(std::string_view plain, char* scrambled) {
  for (std::size_t i = 0; i < plain.size(); ++i) {
    const auto code = static_cast<unsigned char>(plain[i]);
    // Both bounds are exclusive. The unsigned cast above makes bytes from 128 up compare as 128 to
    // 255 instead of as negative numbers.
    const bool moves = code > format::kEncodeLowerBound && code < format::kEncodeUpperBound;
    scrambled[i] = static_cast<char>(code + (moves ? format::kEncodeShift : 0));
  }
}

// "Getting Title 7" and the like, made once per record: built in place, not on the heap.
class Caption {
 public:
  Caption(std::string_view prefix, std::int64_t number) {
    std::copy(prefix.begin(), prefix.end(), text_);
    // to_chars writes no terminating zero, hence the separate size. The longer prefix has 15
    // characters and a 64-bit number at most 20, so 35 of the 40 are used at most.
    const auto end = std::to_chars(text_ + prefix.size(), text_ + sizeof text_, number).ptr;
    size_ = static_cast<std::size_t>(end - text_);
  }
  std::string_view view() const { return {text_, size_}; }

 private:
  char text_[40];
  std::size_t size_ = 0;
};

}  // namespace

std::string EncodeText(std::string_view PlainText) {
  std::string result(PlainText.size(), '\0');
  Encode(PlainText, result.data());
  return result;
}

void SaveTitleToFile(ImportContext& context, std::int64_t RecordNumber,
                     std::string_view TitleText) {
  CardRecord record;
  record.SetTitle(TitleText);
  context.records.Write(RecordNumber, record);
  context.view.ProgressCaptionChanged(Caption("Getting Title ", RecordNumber).view());
}

void SaveContentsToFile(ImportContext& context, std::string_view RecordContents) {
  SaveContentsToFile(context, RecordContents, static_cast<std::int64_t>(RecordContents.size()));
}

void SaveContentsToFile(ImportContext& context, std::string_view RecordContents,
                        std::int64_t text_length) {
  // Raised before use, so a count of 0 makes this record 1.
  const std::int64_t record_number = ++context.state.CardsSaved;
  CardRecord record;
  // Only the field's share is scrambled: the substitution works character by character.
  const std::string_view kept =
      RecordContents.substr(0, std::min(RecordContents.size(), format::kContentsSize));
  char scrambled[format::kContentsSize];
  Encode(kept, scrambled);
  record.SetContents({scrambled, kept.size()});
  record.SetTitleBytes(context.records.ReadTitle(record_number));
  context.records.Write(record_number, record);
  context.view.ProgressCaptionChanged(Caption("Getting Record ", record_number).view());
  // Judged by text_length, not by the view's size, so a caller may pass just the start of a text
  // and still have its full length reported.
  if (text_length > static_cast<std::int64_t>(format::kContentsSize)) {
    context.view.TextCut(record_number, text_length);
  }
}

}  // namespace pandrel
