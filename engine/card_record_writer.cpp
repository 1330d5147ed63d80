#include "pandrel/card_record_writer.h"

#include <algorithm>

#include "pandrel/cardfile_format.h"

namespace pandrel {

std::string EncodeText(std::string_view PlainText) {
  std::string result(PlainText);
  for (char& c : result) {
    const auto code = static_cast<unsigned char>(c);
    if (code > format::kEncodeLowerBound && code < format::kEncodeUpperBound) {
      c = static_cast<char>(code + format::kEncodeShift);
    }
  }
  return result;
}

void SaveTitleToFile(ImportContext& context, std::int64_t RecordNumber,
                     std::string_view TitleText) {
  CardRecord record;
  record.SetTitle(TitleText);
  context.records.Write(RecordNumber, record);
  context.view.ProgressCaptionChanged("Getting Title " + std::to_string(RecordNumber));
}

void SaveContentsToFile(ImportContext& context, std::string_view RecordContents) {
  const std::int64_t record_number = ++context.state.CardsSaved;
  CardRecord record;
  // Only the field's share is scrambled: the substitution works character by character.
  record.SetContents(EncodeText(RecordContents.substr(
      0, std::min(RecordContents.size(), format::kContentsSize))));
  record.SetTitleBytes(context.records.ReadTitle(record_number));
  context.records.Write(record_number, record);
  context.view.ProgressCaptionChanged("Getting Record " + std::to_string(record_number));
}

}  // namespace pandrel
